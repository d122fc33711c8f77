// The display going away under the window (its X server killed): the run
// ends as on a stop signal, with one line saying why, its own exit code and
// the store written out.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "support/EngineFixture.h"
#include "support/window/VirtualDisplay.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(DisplayLoss, EndsTheRunWithTheStoreWrittenOutAndCode4) {
  VirtualDisplay display;
  if (display.name().empty()) GTEST_SKIP() << "no Xvfb (tools/setup.sh installs it)";
  const fs::path dir = makeTempDir();
  const fs::path script = dir / "script.twscript";
  std::ofstream(script) << "at 0.5\nsetprefs score 77\nprefs score\nat 100000\n";
  std::vector<std::string> args = {TWINFORM_APP_BIN, "--data-dir",    (dir / "data").string(),
                                   "--script",       script.string(), "--max-seconds",
                                   "100000",         "--window",      "320x180"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const fs::path errFile = dir / "stderr.txt";
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("DISPLAY", display.name().c_str(), 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1", 1);
    int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out[1], 1);
    if (err >= 0) dup2(err, 2);
    close(out[0]);
    execv(TWINFORM_APP_BIN, argv.data());
    _exit(127);
  }
  close(out[1]);
  // Once the value is printed it is in memory only; then the display goes.
  std::string got;
  char buf[4096];
  pollfd fd{out[0], POLLIN, 0};
  while (got.find("\"what\":\"prefs\"") == std::string::npos && poll(&fd, 1, 60000) > 0) {
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  ASSERT_NE(got.find("\"what\":\"prefs\""), std::string::npos) << got;
  display.stop(SIGKILL);
  while (poll(&fd, 1, 30000) > 0) {
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 4) << "status " << status << "\n" << got;
  EXPECT_NE(got.find("the display's connection is lost; the run ends here, the settings store is "
                     "written out"),
            std::string::npos)
      << got;
  EXPECT_EQ(slurp(errFile).find("X connection"), std::string::npos) << slurp(errFile);

  // The next run finds the value.
  std::ofstream(dir / "check.twscript") << "prefs score\nquit\n";
  std::string cmd = std::string(TWINFORM_SIM_BIN) + " --data-dir " + (dir / "data").string() +
                    " --script " + (dir / "check.twscript").string() + " 2>/dev/null";
  std::string check;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_TRUE(p);
  while (size_t n = fread(buf, 1, sizeof buf, p)) check.append(buf, n);
  pclose(p);
  EXPECT_NE(check.find("\"key\":\"score\",\"value\":77"), std::string::npos) << check;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tw::test
