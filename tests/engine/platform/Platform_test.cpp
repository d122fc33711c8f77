/*
 * Checks the platform layer's names, data folders, address opening, sleep timeout and network
 * check without touching the machine's own settings. Path tests change environment variables for
 * one scope and build a Platform inside it. Address opening is watched either through a handler or
 * through a small script that stands in for the opener and writes its arguments to a file. The
 * network check runs in a forked child with its own interfaces, which reports back by exit code.
 * LogCapture objects are created just before the calls whose messages are counted.
 */
#include "engine/platform/Platform.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "engine/core/Log.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Reading a name gives an optional, so unknown and empty names yield nullopt instead of a default
// platform. "ios" is not taken as another word for "iphone".
TEST(PlatformNames, RoundTrip) {
  for (auto p : {RuntimePlatform::Desktop, RuntimePlatform::Android, RuntimePlatform::IPhone})
    EXPECT_EQ(runtimePlatformFromName(runtimePlatformName(p)), p);
  EXPECT_STREQ(runtimePlatformName(RuntimePlatform::IPhone), "iphone");
  EXPECT_EQ(runtimePlatformFromName("Android"), RuntimePlatform::Android);
  EXPECT_EQ(runtimePlatformFromName("ios"), std::nullopt);
  EXPECT_EQ(runtimePlatformFromName(""), std::nullopt);
}

// The folder is worked out from the two values passed in, so no environment is needed. An absolute
// XDG value wins, even without a home. An empty or relative one is ignored in favour of
// .local/share under the home, and with neither the result is an empty path.
TEST(PlatformPaths, DesktopDataFolder) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"/data/xdg", "/home/u", "/data/xdg/twinform"},
      {"", "/home/u", "/home/u/.local/share/twinform"},
      {"relative/xdg", "/home/u", "/home/u/.local/share/twinform"},
      {"/data/xdg", "", "/data/xdg/twinform"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.xdg) + " | " + c.home);
    EXPECT_EQ(Platform::desktopDataPath(c.xdg, c.home), fs::path(c.expected));
  }
}

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  // A null value removes the variable for the scope. The old value is copied because setenv may
  // invalidate the pointer getenv returned; the name is kept as a bare pointer, so it must outlive
  // the object, as a literal does.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  // Empty optional means the variable was not set before, which the destructor restores by
  // unsetting it. A variable set to an empty string is put back as empty.
  std::optional<std::string> old_;
};

TEST(PlatformPaths, DefaultsComeFromTheEnvironment) {
  {
    // Declared ahead of the Platform, so the variable is in place when that is built and is
    // restored only after it is gone.
    ScopedEnv xdg("XDG_DATA_HOME", "/tmp/xdg-test");
    Platform p;
    EXPECT_EQ(p.persistentDataPath(), fs::path("/tmp/xdg-test/twinform"));
    EXPECT_EQ(p.appDataPath(), fs::path("/tmp/xdg-test/twinform/app"));
  }
  {
    ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", "/tmp/home-test");
    Platform p;
    EXPECT_EQ(p.persistentDataPath(), fs::path("/tmp/home-test/.local/share/twinform"));
  }
  {
    // No HOME: the password database still names a home folder.
    ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", nullptr);
    Platform p;
    // The folder depends on the user running the test, so only its form is checked.
    EXPECT_FALSE(p.persistentDataPath().empty());
    EXPECT_TRUE(p.persistentDataPath().is_absolute());
  }
}

TEST(PlatformPaths, AppDataFollowsPersistentUntilSet) {
  Platform p;
  EXPECT_EQ(p.platform(), RuntimePlatform::Desktop);
  p.setPersistentDataPath("/data/user/0/game/files");
  EXPECT_EQ(p.appDataPath(), fs::path("/data/user/0/game/files/app"));
  // An app folder set explicitly no longer follows the persistent one, so the move to /other
  // leaves it alone.
  p.setAppDataPath("/srv/app-data");
  p.setPersistentDataPath("/other");
  EXPECT_EQ(p.appDataPath(), fs::path("/srv/app-data"));
  // An empty path takes the explicit setting back, and the folder is derived again from the
  // current persistent path, giving /other/app.
  p.setAppDataPath({});
  EXPECT_EQ(p.appDataPath(), fs::path("/other/app"));

  LogCapture log;
  // Unlike the app folder, the persistent folder cannot be cleared: the old path stays and one
  // warning is logged.
  p.setPersistentDataPath({});
  EXPECT_EQ(p.persistentDataPath(), fs::path("/other"));
  EXPECT_EQ(log.count(LogLevel::Warning), 1);
}

TEST(PlatformOpen, HandlerGetsTheAddress) {
  Platform p;
  std::vector<std::string> opened;
  // The handler receives a view, so the text is copied into the list to be compared after the
  // call.
  p.setOpenHandler([&](std::string_view a) { opened.emplace_back(a); });
  // The handler decides about schemes; the built-in opener's limit is not
  // applied to it.
  EXPECT_TRUE(p.openURL("https://example.invalid/store/app/qenmara"));
  EXPECT_TRUE(p.openURL("market://details?id=x"));
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.invalid/store/app/qenmara",
                                              "market://details?id=x"}));
}

TEST(PlatformOpen, RefusesBadAddresses) {
  // Control characters, an empty address and a leading dash, which a program could take for an
  // option, are refused. The NUL case needs an explicit length: 24 characters of address plus the
  // NUL make 25, so the x is left out.
  const std::string cases[] = {
      "",
      "https://example.invalid/a\nb",
      "https://example.invalid/\r",
      "https://example.invalid/\t",
      std::string("https://example.invalid/\0x", 25),
      "https://example.invalid/\x7f",
      "--help",
      "-https://example.invalid/",
  };
  for (const std::string& address : cases) {
    SCOPED_TRACE(address);
    Platform p;
    int calls = 0;
    p.setOpenHandler([&](std::string_view) { ++calls; });
    LogCapture log;
    EXPECT_FALSE(p.openURL(address));
    // The refusal comes before the handler is asked, so a handler cannot let such an address
    // through.
    EXPECT_EQ(calls, 0);
    ASSERT_EQ(log.count(LogLevel::Error), 1);
    // The address with a line break must not split the log message into two lines.
    EXPECT_EQ(log.lines()[0].text.find('\n'), std::string::npos);
  }
}

class PlatformOpenCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps test processes running at the same time out of each other's
    // folder.
    dir_ = fs::path(::testing::TempDir()) / ("tw_open_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    out_ = dir_ / "argv.txt";
    script_ = dir_ / "fake-open";
    // Records its arguments, one per line, then renames the file into place
    // so the test never reads half of it.
    std::ofstream(script_)
        << "#!/bin/sh\n"
        << "{ echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" << out_.string()
        << ".tmp'\n"
        << "mv '" << out_.string() << ".tmp' '" << out_.string() << "'\n";
    // The stream was a temporary and is closed by now, so the script is complete and can be
    // executed once it has the permission.
    fs::permissions(script_, fs::perms::owner_all);
    platform_.setOpenCommand(script_.string());
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The opener runs detached; wait (bounded) for what it wrote.
  std::string waitForOutput() {
    // Waits at most 1000 times 10 ms, about 10 seconds. If the file never appears the result is an
    // empty string, and the caller's comparison fails.
    for (int i = 0; i < 1000 && !fs::exists(out_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(out_);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path dir_, out_, script_;
  Platform platform_;
};

TEST_F(PlatformOpenCommand, PassesTheAddressAsOneArgument) {
  const std::string address = "https://example.invalid/a b;touch x'$(id)'\"&y=`z`|w";
  LogCapture log;
  EXPECT_TRUE(platform_.openURL(address));
  // The script writes its argument count first. The leading 1 shows that the spaces, quotes and
  // shell signs neither split the address nor were expanded.
  EXPECT_EQ(waitForOutput(), "1\n" + address + "\n");
  EXPECT_TRUE(log.lines().empty());
  EXPECT_FALSE(fs::exists(fs::current_path() / "x"));
}

TEST_F(PlatformOpenCommand, RefusesSchemesOtherThanWeb) {
  for (const char* address : {"file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)",
                              "smb://host/share", "app.desktop"}) {
    SCOPED_TRACE(address);
    LogCapture log;
    EXPECT_FALSE(platform_.openURL(address));
    EXPECT_EQ(log.count(LogLevel::Error), 1);
  }
  // Refused before anything was started, so nothing can still be on its way.
  EXPECT_FALSE(fs::exists(out_));
  // The scheme is matched without regard to case, mailto is accepted beside the web ones, and the
  // address is passed on with its capitals as written.
  EXPECT_TRUE(platform_.openURL("MAILTO:someone@example.invalid"));
  EXPECT_EQ(waitForOutput(), "1\nMAILTO:someone@example.invalid\n");
}

TEST_F(PlatformOpenCommand, MissingProgramIsOneError) {
  platform_.setOpenCommand((dir_ / "no-such-opener").string());
  LogCapture log;
  // The opener runs detached, yet a program that cannot be started must still show in the return
  // value and in one error naming it.
  EXPECT_FALSE(platform_.openURL("https://example.invalid/"));
  ASSERT_EQ(log.count(LogLevel::Error), 1);
  EXPECT_TRUE(log.contains("no-such-opener"));
}

TEST(PlatformScreen, SleepTimeoutReportsEachAcceptedCall) {
  Platform p;
  EXPECT_EQ(p.sleepTimeout(), SleepTimeout::System);
  EXPECT_EQ(p.targetFrameRate(), 60);
  std::vector<std::string> reported;
  p.setSleepTimeoutHandler([&](int t) { reported.push_back(Platform::sleepTimeoutName(t)); });

  // Setting the same value again is reported again; there is no filter for unchanged values. 0 and
  // -7 are refused with a warning each and never reach the handler.
  p.setSleepTimeout(SleepTimeout::Never);
  p.setSleepTimeout(SleepTimeout::Never);
  p.setSleepTimeout(30);
  LogCapture log;
  p.setSleepTimeout(0);
  p.setSleepTimeout(-7);
  EXPECT_EQ(log.count(LogLevel::Warning), 2);
  p.setSleepTimeout(SleepTimeout::System);

  EXPECT_EQ(reported, (std::vector<std::string>{"never", "never", "30", "system"}));
  EXPECT_EQ(p.sleepTimeout(), SleepTimeout::System);
}

TEST(PlatformNetwork, OverrideWinsOverTheMachine) {
  Platform p;
  p.setNetworkOverride(false);
  EXPECT_FALSE(p.isNetworkReachable());
  p.setNetworkOverride(true);
  EXPECT_TRUE(p.isNetworkReachable());
  p.setNetworkOverride(std::nullopt);
  // Without an override the answer depends on the machine, so it is compared with the real check
  // and not with a fixed value.
  EXPECT_EQ(p.isNetworkReachable(), Platform::interfacesReachable());
}

// Runs in a child inside a network namespace of its own, so the interfaces
// are the test's: nothing is sent anywhere. Exit code 0 = all as expected,
// 77 = cannot make the namespace, n = step n saw the wrong answer.
int checkInOwnNetwork() {
  if (unshare(CLONE_NEWNET) != 0) return 77;
  // Commands started here inherit the child's namespace, so the ip calls change only its
  // interfaces. A missing ip tool gives a nonzero status and counts as failure.
  auto sh = [](const char* cmd) { return std::system(cmd) == 0; };
  // The kernel may report a link change with a delay, so this polls for up to 300 times 10 ms,
  // about 3 seconds.
  auto waitFor = [](bool expected) {
    for (int i = 0; i < 300; ++i) {
      if (Platform::interfacesReachable() == expected) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  if (Platform::interfacesReachable()) return 1;  // only a loopback that is down
  if (!sh("ip link set lo up 2>/dev/null")) return 77;
  if (Platform::interfacesReachable()) return 2;  // loopback does not count
  // Up but without a carrier: not running.
  if (sh("ip tuntap add dev twtap0 mode tap 2>/dev/null && ip link set twtap0 up && "
         "ip addr add 192.0.2.7/24 dev twtap0")) {
    // A tap device has no carrier while no program has it open. If the device cannot be made, this
    // step is left out and the others still run.
    if (Platform::interfacesReachable()) return 3;
  }
  // The two ends of a veth pair give each other a carrier, but only while both are up.
  if (!sh("ip link add twv0 type veth peer name twv1 2>/dev/null && ip link set twv0 up && "
          "ip link set twv1 up"))
    return 77;
  if (!sh("ip addr add 192.0.2.1/24 dev twv0")) return 77;
  if (!waitFor(true)) return 4;
  // Running, but with link-local addresses only.
  if (!sh("ip addr del 192.0.2.1/24 dev twv0 && ip addr add 169.254.3.3/16 dev twv0")) return 77;
  if (Platform::interfacesReachable()) return 5;
  if (!sh("ip addr add 192.0.2.1/24 dev twv0")) return 77;
  // One ordinary address is enough, even with the link-local one still beside it.
  if (!Platform::interfacesReachable()) return 6;
  if (!sh("ip link set twv0 down && ip link set twv1 down")) return 77;
  if (!waitFor(false)) return 7;
  return 0;
}

TEST(PlatformNetwork, RealCheckReadsTheInterfaces) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // _exit ends the child without running exit handlers or flushing the output buffers copied from
  // the parent, which would print them twice.
  if (pid == 0) _exit(checkInOwnNetwork());
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // A child killed by a signal has no exit code to read, so that is ruled out first.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no network namespace or ip tool here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "step that failed";
}

}  // namespace
}  // namespace tw
