#include "engine/platform/StopSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/core/Log.h"
#include "engine/core/SettingsStore.h"

namespace tw {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
std::atomic<int> gRequested{0};
std::atomic<bool> gInstalled{false};
struct sigaction gPrevious[3];
sighandler_t gPreviousXfsz = SIG_DFL;
// The handler's word to the last-flush thread: a signal number, or 0 to end.
// The thread owns the reading end; it lives as long as the process (or
// until uninstall()).
std::atomic<int> gWakeWrite{-1};
std::timed_mutex gStoreMutex;
SettingsStore* gStore = nullptr;  // guarded by gStoreMutex

extern "C" void onStopSignal(int sig) {
  int none = 0;
  if (gRequested.compare_exchange_strong(none, sig)) return;
  // The second: the thread ends the app once the store is out, and from now
  // on a stop signal ends it at once.
  const int saved = errno;
  struct sigaction dfl;
  memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int s : kSignals) sigaction(s, &dfl, nullptr);
  const unsigned char word = static_cast<unsigned char>(sig);
  const int fd = gWakeWrite.load();
  if (fd < 0 || write(fd, &word, 1) != 1) raise(sig);
  errno = saved;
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

// Writes the guarded store out, for at most kLastFlushSeconds (a store
// locked by another program, a disk that does not answer), then ends the
// process by `sig`.
[[noreturn]] void endAfterLastFlush(int sig) {
  const auto deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double>(StopSignals::kLastFlushSeconds));
  struct Flush {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
  };
  auto flush = std::make_shared<Flush>();
  // On a thread of its own, so that a write that never returns cannot hold
  // the end; the process ends with it unfinished then (the store's file
  // then holds the previous flush).
  std::thread([flush, deadline] {
    if (std::unique_lock lock(gStoreMutex, deadline); lock.owns_lock() && gStore)
      gStore->flushBefore(deadline);
    std::lock_guard l(flush->m);
    flush->done = true;
    flush->cv.notify_all();
  }).detach();
  {
    std::unique_lock l(flush->m);
    flush->cv.wait_until(l, deadline, [&] { return flush->done; });
  }
  raise(sig);
  _exit(128 + sig);  // only when the signal was caught or ignored after all
}

void watch(int fd) {
  for (;;) {
    unsigned char word = 0;
    ssize_t n = read(fd, &word, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || word == 0) break;
    endAfterLastFlush(word);
  }
  close(fd);
}

}  // namespace

void StopSignals::install() {
  if (gInstalled.exchange(true)) return;
  int wake[2];
  if (pipe2(wake, O_CLOEXEC) == 0) {
    std::thread(watch, wake[0]).detach();
    gWakeWrite.store(wake[1]);
  }
  // A file-size limit (ulimit -f) makes a write past it fail with EFBIG,
  // which each writer reports, instead of ending the app with the store
  // unwritten.
  gPreviousXfsz = signal(SIGXFSZ, SIG_IGN);
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = onStopSignal;
  sigemptyset(&sa.sa_mask);
  // Each handler blocks the others while it runs: two signals at once are a
  // first and a second, never two firsts.
  for (int s : kSignals) sigaddset(&sa.sa_mask, s);
  sa.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &sa, &gPrevious[i]);
}

void StopSignals::uninstall() {
  if (!gInstalled.exchange(false)) return;
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &gPrevious[i], nullptr);
  signal(SIGXFSZ, gPreviousXfsz);
  if (int fd = gWakeWrite.exchange(-1); fd >= 0) {
    const unsigned char end = 0;
    if (write(fd, &end, 1) != 1) {
      // The thread then waits on a pipe nobody writes to; it ends with the process.
    }
    close(fd);
  }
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

void StopSignals::guardStore(SettingsStore* store) {
  std::lock_guard lock(gStoreMutex);
  gStore = store;
}

bool flushForStop(SettingsStore& store, std::string_view why) {
  bool ok = store.flush();
  // When the store is not open, the line carries the reason alone.
  if (ok)
    Log::info(std::string(why) + (store.isOpen() ? "; the settings store is written out" : ""));
  return ok;
}

}  // namespace tw
