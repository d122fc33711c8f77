// A host in a child process, spoken to over its standard input and output.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>
#include <thread>

#include "engine/core/Log.h"
#include "engine/platform/HostLayer.h"

extern char** environ;

namespace tw {
namespace {

class PipeProcess {
 public:
  explicit PipeProcess(std::string command) : command_(std::move(command)) {}
  ~PipeProcess() {
    if (toChild_ >= 0) close(toChild_);  // the host sees end of input and can exit
    if (reader_.joinable()) reader_.join();
    if (pid_ > 0) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, &status, 0);
      }
    }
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
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    // The user's own command line: running it through the shell is the job.
    const char* argv[] = {"/bin/sh", "-c", command_.c_str(), nullptr};
    int rc = posix_spawn(&pid_, "/bin/sh", &fa, nullptr, const_cast<char**>(argv), environ);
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
    reader_ = std::thread([this] { readLoop(); });
    Log::info("host process started: " + command_);
    return true;
  }

  void send(std::string_view text) {
    std::lock_guard lock(mutex_);
    if (toChild_ < 0 || gone_) return;
    std::string line(text);
    for (char& c : line)
      if (c == '\n' || c == '\r') c = ' ';
    line.push_back('\n');
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
      ssize_t n = write(toChild_, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (!gone_.exchange(true)) Log::warning("host process is gone; host messages are dropped");
        return;
      }
      p += n;
      left -= static_cast<size_t>(n);
    }
  }

 private:
  bool fail(const std::string& why) {
    Log::error("host process: " + why);
    return false;
  }

  void readLoop() {
    std::string pending;
    char buf[4096];
    for (;;) {
      ssize_t n = read(fromChild_, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      pending.append(buf, static_cast<size_t>(n));
      size_t nl;
      while ((nl = pending.find('\n')) != std::string::npos) {
        std::string line = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        if (line.empty() || line == "\r") continue;
        if (pending.size() > (1u << 20)) pending.clear();
        if (!HostLayer::post(line)) Log::error("host process wrote a malformed line: " + line);
      }
    }
    close(fromChild_);
    if (!gone_.exchange(true)) Log::warning("host process ended; the game plays on without it");
  }

  std::string command_;
  std::mutex mutex_;
  bool started_ = false;
  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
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
  explicit PipeHost(std::string command) : process_(std::move(command)) {}
  std::string name() const override { return "pipe"; }
  std::unique_ptr<HostObject> create(std::string_view) override {
    if (!process_.start()) return nullptr;
    return std::make_unique<PipeObject>(process_);
  }

 private:
  PipeProcess process_;
};

}  // namespace

std::unique_ptr<HostBackend> makePipeHost(std::string command) {
  return std::make_unique<PipeHost>(std::move(command));
}

}  // namespace tw
