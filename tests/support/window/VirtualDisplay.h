// A virtual X display (Xvfb) of its own for a test's lifetime, so tests that
// open real windows run on machines without a screen and never share one.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace tw::test {

class VirtualDisplay {
 public:
  // `screen` is Xvfb's WIDTHxHEIGHTxDEPTH for screen 0. The name stays empty
  // when Xvfb is missing or does not start.
  explicit VirtualDisplay(const char* screen = "1280x720x24") {
    if (access("/usr/bin/Xvfb", X_OK) != 0) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 2);
      // -noreset: by default the server resets when its last client leaves,
      // dropping a client that connected just before it noticed (a test's
      // next app run, while the last one's exit is still being handled).
      execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten",
            "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
      close(fds[0]);
      return;
    }
    // Xvfb writes the display number once it accepts connections, then a
    // line end in a write of its own; it dies when that second write finds
    // the pipe closed, so the pipe stays open until the whole line is in.
    std::string number;
    char c = 0;
    for (;;) {
      ssize_t n = read(fds[0], &c, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (c == '\n' && !number.empty()) name_ = ":" + number;
  }
  ~VirtualDisplay() { stop(); }
  // Ends the server now, as a killed X server ends: its clients' connections
  // break.
  void stop(int sig = SIGTERM) {
    if (pid_ > 0) {
      kill(pid_, sig);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // ":N", or empty without a display.
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace tw::test
