/*
 * Keeps the first stop signal in an atomic, which the app's loop reads through requested(); the
 * flush and the logging happen outside the handler. install() saves the earlier handlers and
 * uninstall() puts them back. A noted request outlives uninstall() and goes only with clear().
 */
#include "engine/platform/StopSignals.h"

#include <signal.h>
#include <string.h>

#include <atomic>

#include "engine/core/Log.h"
#include "engine/core/SettingsStore.h"

namespace tw {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
std::atomic<int> gRequested{0};
std::atomic<bool> gInstalled{false};
// Matches kSignals index for index, so a signal added there needs a slot here.
struct sigaction gPrevious[3];

extern "C" void onStopSignal(int sig) {
  int none = 0;
  // Replaces only 0, so the first signal wins: SIGINT after SIGTERM still describes as "stopped by
  // SIGTERM".
  gRequested.compare_exchange_strong(none, sig);
}

const char* signalName(int sig) {
  switch (sig) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

}  // namespace

void StopSignals::install() {
  if (gInstalled.exchange(true)) return;
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = onStopSignal;
  sigemptyset(&sa.sa_mask);
  // The handler runs once: the next signal of the kind takes its default
  // course and ends the app.
  sa.sa_flags = SA_RESETHAND;
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &sa, &gPrevious[i]);
}

void StopSignals::uninstall() {
  // Without a prior install() nothing is saved in gPrevious, and restoring from it would overwrite
  // the handlers in place.
  if (!gInstalled.exchange(false)) return;
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &gPrevious[i], nullptr);
}

int StopSignals::requested() {
  return gRequested.load();
}

void StopSignals::clear() {
  gRequested.store(0);
}

std::string StopSignals::describe() {
  int sig = requested();
  return sig ? std::string("stopped by ") + signalName(sig) : std::string();
}

bool flushForStop(SettingsStore& store, std::string_view why) {
  bool ok = store.flush();
  // When the store is not open, the line carries the reason alone.
  if (ok)
    Log::info(std::string(why) + (store.isOpen() ? "; the settings store is written out" : ""));
  return ok;
}

}  // namespace tw
