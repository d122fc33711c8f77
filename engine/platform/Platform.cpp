/*
 * Answers the game's questions about its device and carries out its requests, using built-in
 * desktop behaviour where no handler or override is set. openURL checks the address, then gives it
 * to the open handler or, without one, narrows the schemes and starts an external program through
 * a double fork, learning over a pipe whether the start worked. The default data folder comes from
 * the environment, then the password database, then the temporary folder. Reachability is read
 * afresh from the network interfaces unless it is overridden.
 */
#include "engine/platform/Platform.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/Log.h"

namespace tw {
namespace {

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Folds ASCII letters alone and ignores the locale, so "HTTPS" equals "https" under any language
// setting, while bytes outside A-Z must match exactly.
bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// Control characters shown as \xNN so a refused address stays one log line.
std::string printable(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Returns null for an acceptable address, otherwise the reason that openURL puts in its error
// line. The empty check must come first, since front() needs at least one character.
const char* addressProblem(std::string_view address) {
  if (address.empty()) return "empty address";
  for (unsigned char c : address)
    if (c < 0x20 || c == 0x7f) return "control character in address";
  // The opener would take it for one of its own options.
  if (address.front() == '-') return "address starts with '-'";
  return nullptr;
}

// The built-in opener hands addresses to whatever the desktop associates with
// them; a local path or an odd scheme could start a program, so only web and
// mail addresses go through.
bool allowedScheme(std::string_view address) {
  // The scheme is what stands before the first colon: "mailto:x" gives "mailto" and passes, while
  // "/tmp/a" has no colon and fails.
  size_t colon = address.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view scheme = address.substr(0, colon);
  return equalsNoCase(scheme, "http") || equalsNoCase(scheme, "https") ||
         equalsNoCase(scheme, "mailto");
}

bool isLinkLocal(const sockaddr* addr) {
  if (addr->sa_family == AF_INET) {
    uint32_t a = ntohl(reinterpret_cast<const sockaddr_in*>(addr)->sin_addr.s_addr);
    return (a & 0xffff0000u) == 0xa9fe0000u;  // 169.254.0.0/16
  }
  // Whatever is not AF_INET is read as an IPv6 address, so a caller must pass one of these two
  // families; interfacesReachable filters for that.
  const auto* a6 = &reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr;
  return IN6_IS_ADDR_LINKLOCAL(a6);
}

// Runs in the forked children, where a failed write has nobody to tell. An int is far below the
// size a pipe writes in one piece, so the parent reads a whole value or nothing.
void writeErrno(int fd, int err) {
  ssize_t ignored = write(fd, &err, sizeof err);
  (void)ignored;
}

// Starts program with one argument, detached: the intermediate child exits at
// once so nothing is left to reap, and the grandchild belongs to init. A
// close-on-exec pipe tells whether the exec itself worked without waiting
// for the program to finish.
bool spawnDetached(const std::string& program, const std::string& arg, std::string* why) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    *why = std::strerror(errno);
    return false;
  }
  // Keep the write end clear of 0..2, which the child replaces.
  if (fds[1] <= 2) {
    // The dup2 calls in the grandchild would otherwise overwrite the pipe, and a failed exec could
    // not be reported. The copy is numbered 3 or higher and is close-on-exec again.
    int moved = fcntl(fds[1], F_DUPFD_CLOEXEC, 3);
    close(fds[1]);
    fds[1] = moved;
  }
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(arg.c_str()), nullptr};

  pid_t child = fork();
  if (child < 0) {
    *why = std::strerror(errno);
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (child == 0) {
    // Only async-signal-safe calls from here on.
    pid_t grandchild = fork();
    // The first child ends here, also when the second fork failed. _exit keeps it from running the
    // game's exit handlers or flushing its copies of the game's buffers.
    if (grandchild != 0) {
      if (grandchild < 0) writeErrno(fds[1], errno);
      _exit(0);
    }
    // A session of its own keeps the terminal's signals to the game from reaching the program.
    setsid();
    // The signal mask and ignored signals survive an exec, so both are reset. PipeProcess, for
    // one, sets SIGPIPE to ignored in the game.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    for (int sig : {SIGPIPE, SIGCHLD, SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &dfl, nullptr);
    // The runner speaks on stdout; the browser must not write into it.
    int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      dup2(devnull, STDIN_FILENO);
      dup2(devnull, STDOUT_FILENO);
    }
    // No descriptor of the game (store, sockets) leaks into the browser.
    if (fds[1] > 3) close_range(3, static_cast<unsigned>(fds[1]) - 1, 0);
    // With the line above, this spares the standard descriptors and the write end: for write end 7
    // it closes 3 to 6 and 8 upwards. At 3 the lower range would be empty and is skipped.
    close_range(static_cast<unsigned>(fds[1]) + 1, ~0u, 0);
    execvp(argv[0], argv);
    // Reached only when the exec failed, since a successful one does not return.
    writeErrno(fds[1], errno);
    _exit(127);
  }

  // The parent must drop its own write end, or the read below would never see end of file after a
  // successful exec.
  close(fds[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int err = 0;
  ssize_t n;
  do {
    n = read(fds[0], &err, sizeof err);
  } while (n < 0 && errno == EINTR);
  close(fds[0]);
  // A full int is the errno of a failed fork or exec. A successful exec closes the pipe unwritten,
  // so the read gives 0 and the start counts as done.
  if (n == static_cast<ssize_t>(sizeof err)) {
    *why = std::strerror(err);
    return false;
  }
  return true;
}

RuntimePlatform buildPlatform() {
#if defined(__ANDROID__)
  return RuntimePlatform::Android;
#elif defined(__APPLE__) && defined(TARGET_OS_IPHONE) && TARGET_OS_IPHONE
  return RuntimePlatform::IPhone;
#else
  return RuntimePlatform::Desktop;
#endif
}

}  // namespace

const char* runtimePlatformName(RuntimePlatform platform) {
  switch (platform) {
    case RuntimePlatform::Desktop:
      return "desktop";
    case RuntimePlatform::Android:
      return "android";
    case RuntimePlatform::IPhone:
      return "iphone";
  }
  return "desktop";
}

std::optional<RuntimePlatform> runtimePlatformFromName(std::string_view name) {
  for (auto p : {RuntimePlatform::Desktop, RuntimePlatform::Android, RuntimePlatform::IPhone})
    if (equalsNoCase(name, runtimePlatformName(p))) return p;
  return std::nullopt;
}

Platform::Platform() : platform_(buildPlatform()), persistentDataPath_(defaultDesktopDataPath()) {}

void Platform::setPersistentDataPath(const std::filesystem::path& path) {
  if (path.empty()) {
    Log::warning("Platform: ignored an empty persistent data path");
    return;
  }
  persistentDataPath_ = path;
}

// Worked out on each call, so an unset app path follows a later change of the persistent one.
std::filesystem::path Platform::appDataPath() const {
  return appDataPath_ ? *appDataPath_ : persistentDataPath_ / "app";
}

void Platform::setAppDataPath(const std::filesystem::path& path) {
  if (path.empty())
    appDataPath_.reset();
  else
    appDataPath_ = path;
}

std::filesystem::path Platform::desktopDataPath(std::string_view xdgDataHome,
                                                std::string_view home) {
  // Relative values of the XDG variables are to be ignored.
  if (!xdgDataHome.empty() && xdgDataHome.front() == '/')
    return std::filesystem::path(xdgDataHome) / "twinform";
  if (!home.empty()) return std::filesystem::path(home) / ".local" / "share" / "twinform";
  return {};
}

std::filesystem::path Platform::defaultDesktopDataPath() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  std::string homeDir = home ? home : "";
  // An empty HOME counts the same as a missing one.
  if (homeDir.empty()) {
    passwd entry;
    passwd* found = nullptr;
    char buf[4096];
    if (getpwuid_r(getuid(), &entry, buf, sizeof buf, &found) == 0 && found && found->pw_dir)
      homeDir = found->pw_dir;
  }
  std::filesystem::path path = desktopDataPath(xdg ? xdg : "", homeDir);
  if (path.empty()) {
    std::error_code ec;
    // The user id keeps the users of a shared temporary folder apart: user 1000 gets
    // "twinform-1000".
    path = std::filesystem::temp_directory_path(ec) / ("twinform-" + std::to_string(getuid()));
    Log::warning("Platform: no home folder known; keeping data in " + path.string());
  }
  return path;
}

bool Platform::openURL(std::string_view address) {
  if (const char* problem = addressProblem(address)) {
    Log::error("Platform: refused to open \"" + printable(address) + "\": " + problem);
    return false;
  }
  if (openHandler_) {
    // True means only that the handler was called; the scheme list applies to the built-in opener
    // alone.
    openHandler_(address);
    return true;
  }
  return openWithCommand(std::string(address));
}

bool Platform::openWithCommand(const std::string& address) {
  if (!allowedScheme(address)) {
    Log::error("Platform: refused to open \"" + address + "\": only http, https and mailto");
    return false;
  }
  std::string why;
  if (!spawnDetached(openCommand_, address, &why)) {
    Log::error("Platform: cannot open \"" + address + "\" with " + openCommand_ + ": " + why);
    return false;
  }
  return true;
}

void Platform::setSleepTimeout(int timeout) {
  // Never is -1 and System is -2, so 0 and -3 are refused and the former value stays.
  if (timeout <= 0 && timeout != SleepTimeout::Never && timeout != SleepTimeout::System) {
    Log::warning("Platform: ignored screen sleep timeout " + std::to_string(timeout));
    return;
  }
  sleepTimeout_ = timeout;
  if (sleepHandler_) sleepHandler_(timeout);
}

std::string Platform::sleepTimeoutName(int timeout) {
  if (timeout == SleepTimeout::Never) return "never";
  if (timeout == SleepTimeout::System) return "system";
  return std::to_string(timeout);
}

bool Platform::isNetworkReachable() const {
  return networkOverride_ ? *networkOverride_ : interfacesReachable();
}

bool Platform::interfacesReachable() {
  ifaddrs* list = nullptr;
  // A failed query counts as no network.
  if (getifaddrs(&list) != 0) return false;
  bool reachable = false;
  for (ifaddrs* it = list; it && !reachable; it = it->ifa_next) {
    // An interface can be listed without an address.
    if (!it->ifa_addr) continue;
    int family = it->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    unsigned flags = it->ifa_flags;
    if ((flags & IFF_LOOPBACK) || !(flags & IFF_UP) || !(flags & IFF_RUNNING)) continue;
    // A link-local address is self-assigned and proves no network, so the loop goes on until
    // another address counts.
    reachable = !isLinkLocal(it->ifa_addr);
  }
  freeifaddrs(list);
  return reachable;
}

}  // namespace tw
