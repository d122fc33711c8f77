#pragma once
// Stop requests from the system (SIGTERM, SIGINT, SIGHUP) and the app going
// to the background: both must write the settings store out, or every value
// set since the last flush is lost.
//
//   StopSignals::install();                  // once, at start
//   while (!StopSignals::requested()) runFrame();
//   int code = flushForStop(engine.prefs(), StopSignals::describe()) ? 0 : kFlushFailed;
//
// The handlers only note the signal (nothing else is safe inside one); the
// app's loop asks once a frame and ends the way it ends normally. A second
// stop signal ends the app at once, so a stuck app can still be stopped, but
// first a thread of its own writes out the store named to guardStore(), for
// at most kLastFlushSeconds; the app then ends by that signal as it would
// without a handler. A third signal does not wait for the store.
#include <string>
#include <string_view>

namespace tw {

class SettingsStore;

class StopSignals {
 public:
  // Idempotent.
  static void install();
  // Puts back the handlers that were there before install() (tests).
  static void uninstall();
  // The signal that asked the app to stop, or 0.
  static int requested();
  // Forgets a request (tests, or an app that handled it and goes on).
  static void clear();
  // "stopped by SIGTERM", or empty when no signal came.
  static std::string describe();

  static constexpr double kLastFlushSeconds = 3;
  // The store a second signal writes out before the app ends (null: none).
  // Waits while that flush runs, so the store may be destroyed afterwards.
  static void guardStore(SettingsStore* store);
};

// Writes the store out now, with one info line naming why ("stopped by
// SIGTERM", "the app went to the background"). False when it cannot be
// written; the store has then logged the failure, once.
bool flushForStop(SettingsStore& store, std::string_view why);

}  // namespace tw
