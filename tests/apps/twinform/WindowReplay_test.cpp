// A recording of the app in a window, frames following the clock, replays
// in a fresh data folder to its hash, in the headless runner and in the
// window: the window's size is part of what it recorded.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/EngineFixture.h"
#include "support/window/VirtualDisplay.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  int code = -1;
  std::string out;
};

ProgramRun run(const std::string& cmd) {
  ProgramRun r;
  FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
  int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// The last line's hash of a run's "state" line.
std::string stateHash(const std::string& out) {
  size_t at = out.rfind("\"type\":\"state\",\"hash\":\"");
  return at == std::string::npos ? "" : out.substr(at + 23, 16);
}

TEST(WindowReplay, ARealTimeRecordingInASmallWindowReplaysInAFreshFolder) {
  VirtualDisplay display;
  if (display.name().empty()) GTEST_SKIP() << "no Xvfb (tools/setup.sh installs it)";
  const fs::path dir = makeTempDir();
  std::ofstream(dir / "script.twscript") << "at 1.5\nquit\n";
  const std::string env = "DISPLAY=" + display.name() + " ASAN_OPTIONS=detect_leaks=0 ";
  ProgramRun rec = run(env + TWINFORM_APP_BIN " --window 640x360 --data-dir " +
                       (dir / "data").string() + " --script " + (dir / "script.twscript").string() +
                       " --record " + (dir / "run.twreplay").string());
  ASSERT_EQ(rec.code, 0) << rec.out.substr(0, 2000);
  const std::string recorded = stateHash(rec.out);
  ASSERT_FALSE(recorded.empty()) << rec.out.substr(0, 2000);

  ProgramRun sim =
      run(std::string(TWINFORM_SIM_BIN) + " --replay " + (dir / "run.twreplay").string());
  EXPECT_EQ(sim.code, 0) << sim.out.substr(0, 2000);
  EXPECT_EQ(stateHash(sim.out), recorded);

  ProgramRun window =
      run(env + TWINFORM_APP_BIN " --window 320x200 --replay " + (dir / "run.twreplay").string());
  EXPECT_EQ(window.code, 0) << window.out.substr(0, 2000);
  EXPECT_EQ(stateHash(window.out), recorded);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tw::test
