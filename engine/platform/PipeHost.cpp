// A host in a child process, spoken to over its standard input and output.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <mutex>
#include <string>
#include <thread>

#include "engine/core/BackgroundWork.h"
#include "engine/core/Log.h"
#include "engine/platform/HostLayer.h"

extern char** environ;

namespace tw {
namespace {

// Also background work for the headless runner: after a text is sent, the
// frame waits briefly for the host's answer, so that a quick host answers in
// the next frame whatever the machine (frames there run in game time).
class PipeProcess : public BackgroundTask {
 public:
  PipeProcess(std::string command, std::chrono::milliseconds answerWait)
      : command_(std::move(command)), answerWait_(answerWait) {}
  ~PipeProcess() override {
    if (registered_) BackgroundWork::instance().remove(this);
    if (toChild_ >= 0) close(toChild_);  // the host sees end of input and can exit
    if (pid_ > 0) {
      // A host that does not end on end of input is stopped, with whatever
      // it started (it runs in a process group of its own), so that the app
      // can always exit.
      if (!waitForExit(kGraceMs)) {
        kill(-pid_, SIGTERM);
        if (!waitForExit(kGraceMs)) {
          kill(-pid_, SIGKILL);
          int status = 0;
          waitpid(pid_, &status, 0);
        }
      }
    }
    // Something the host left behind may still hold its output open: the
    // reader is woken rather than waited for.
    if (wake_[1] >= 0) {
      char c = 0;
      ssize_t ignored = write(wake_[1], &c, 1);
      (void)ignored;
    }
    if (reader_.joinable()) reader_.join();
    for (int fd : wake_)
      if (fd >= 0) close(fd);
  }

  bool start() {
    std::lock_guard lock(mutex_);
    if (started_) return pid_ > 0;
    started_ = true;
    // A host that has gone away must not kill the game with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return fail("cannot make a pipe");
    if (pipe2(out, O_CLOEXEC) != 0) {
      close(in[0]);
      close(in[1]);
      return fail("cannot make a pipe");
    }
    if (pipe2(wake_, O_CLOEXEC) != 0) {
      for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
      wake_[0] = wake_[1] = -1;
      return fail("cannot make a pipe");
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    // The user's own command line: running it through the shell is the job.
    const char* argv[] = {"/bin/sh", "-c", command_.c_str(), nullptr};
    int rc = posix_spawn(&pid_, "/bin/sh", &fa, &attr, const_cast<char**>(argv), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    if (rc != 0) {
      close(in[1]);
      close(out[0]);
      pid_ = -1;
      return fail("cannot start " + command_);
    }
    toChild_ = in[1];
    fromChild_ = out[0];
    // Our end only: the host's end stays blocking.
    fcntl(toChild_, F_SETFL, fcntl(toChild_, F_GETFL) | O_NONBLOCK);
    reader_ = std::thread([this] { readLoop(); });
    BackgroundWork::instance().add(this);
    registered_ = true;
    Log::info("host process started: " + command_);
    return true;
  }

  void send(std::string_view text) {
    std::lock_guard lock(mutex_);
    if (toChild_ < 0 || gone_) return;
    std::string line;
    // A line cut short by a host that stopped reading is ended first, so
    // that the next one arrives whole.
    if (cutLine_) line.push_back('\n');
    line.append(text);
    for (size_t i = cutLine_ ? 1 : 0; i < line.size(); ++i)
      if (line[i] == '\n' || line[i] == '\r') line[i] = ' ';
    line.push_back('\n');
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
      ssize_t n = write(toChild_, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        // The game never waits long for a host that does not read, and
        // not at all once it has found it stalled.
        pollfd fd{toChild_, POLLOUT, 0};
        if (poll(&fd, 1, stalled_ ? 0 : kWriteWaitMs) > 0) continue;
        cutLine_ = left < line.size();
        if (!stalled_) Log::warning("host process is not reading; host messages are dropped");
        stalled_ = true;
        return;
      }
      if (n <= 0) {
        if (!gone_.exchange(true)) Log::warning("host process is gone; host messages are dropped");
        return;
      }
      p += n;
      left -= static_cast<size_t>(n);
    }
    cutLine_ = false;
    if (stalled_) Log::info("host process reads again");
    stalled_ = false;
    std::lock_guard answer(answerMutex_);
    awaiting_ = true;
    awaitUntil_ = std::chrono::steady_clock::now() + answerWait_;
  }

  bool finished() const override {
    std::lock_guard lock(answerMutex_);
    return !awaiting_;
  }

  bool waitForStep(std::chrono::steady_clock::time_point deadline) override {
    std::unique_lock lock(answerMutex_);
    for (;;) {
      auto now = std::chrono::steady_clock::now();
      if (!awaiting_ || now >= awaitUntil_) break;
      if (now >= deadline) return false;
      answerCv_.wait_until(lock, std::min(awaitUntil_, deadline));
    }
    awaiting_ = false;
    return true;
  }

 private:
  bool fail(const std::string& why) {
    Log::error("host process: " + why);
    return false;
  }

  bool waitForExit(int ms) {
    int status = 0;
    for (int waited = 0;; waited += 10) {
      pid_t r = waitpid(pid_, &status, WNOHANG);
      if (r == pid_ || (r < 0 && errno != EINTR)) return true;
      if (waited >= ms) return false;
      usleep(10 * 1000);
    }
  }

  void readLoop() {
    std::string pending;
    bool skipping = false;  // inside a line that was too long
    char buf[4096];
    for (;;) {
      pollfd fds[2] = {{fromChild_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[1].revents != 0) break;  // the app is closing the host
      ssize_t n = read(fromChild_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      std::string_view got(buf, static_cast<size_t>(n));
      if (skipping) {
        // The rest of an overlong line goes with its start, up to its end.
        size_t end = got.find('\n');
        if (end == std::string_view::npos) continue;
        got.remove_prefix(end + 1);
        skipping = false;
      }
      pending.append(got);
      size_t nl;
      while ((nl = pending.find('\n')) != std::string::npos) {
        std::string line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        if (line.empty() || line == "\r") continue;
        if (!HostLayer::post(line)) Log::error("host process wrote a malformed line: " + line);
        // An answer: a little more time for any lines that go with it.
        std::lock_guard answer(answerMutex_);
        if (awaiting_) awaitUntil_ = std::min(awaitUntil_, std::chrono::steady_clock::now() + kMoreLinesWait);
        answerCv_.notify_all();
      }
      // A host that writes without ever ending a line must not grow this
      // without bound.
      if (pending.size() > kMaxLine) {
        Log::error("host process wrote a line of over 1 MiB; dropped");
        pending.clear();
        skipping = true;
      }
    }
    close(fromChild_);
    {
      std::lock_guard answer(answerMutex_);
      awaiting_ = false;
      answerCv_.notify_all();
    }
    if (!gone_.exchange(true)) Log::warning("host process ended; the game plays on without it");
  }

  static constexpr int kGraceMs = 500;
  static constexpr int kWriteWaitMs = 50;
  static constexpr auto kMoreLinesWait = std::chrono::milliseconds(10);
  static constexpr size_t kMaxLine = size_t{1} << 20;

  std::string command_;
  const std::chrono::milliseconds answerWait_;
  std::mutex mutex_;
  bool started_ = false;
  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
  int wake_[2] = {-1, -1};
  bool stalled_ = false;  // the host's input is full
  bool cutLine_ = false;  // the last line sent was cut short
  bool registered_ = false;
  mutable std::mutex answerMutex_;
  std::condition_variable answerCv_;
  bool awaiting_ = false;  // a text was sent and its answer may still come
  std::chrono::steady_clock::time_point awaitUntil_;
  std::atomic<bool> gone_{false};
  std::thread reader_;
};

class PipeObject : public HostObject {
 public:
  explicit PipeObject(PipeProcess& p) : p_(p) {}
  void invoke(std::string_view text) override { p_.send(text); }

 private:
  PipeProcess& p_;
};

class PipeHost : public HostBackend {
 public:
  PipeHost(std::string command, std::chrono::milliseconds answerWait)
      : process_(std::move(command), answerWait) {}
  std::string name() const override { return "pipe"; }
  std::unique_ptr<HostObject> create(std::string_view) override {
    if (!process_.start()) return nullptr;
    return std::make_unique<PipeObject>(process_);
  }

 private:
  PipeProcess process_;
};

}  // namespace

std::unique_ptr<HostBackend> makePipeHost(std::string command,
                                          std::chrono::milliseconds answerWait) {
  return std::make_unique<PipeHost>(std::move(command), answerWait);
}

}  // namespace tw
