// The games' looks in a real window under a virtual display: the look check
// scene (written by tools/content/dress.py from the dressed templates) shows
// every player form and every target kind on its own against a magenta sky,
// and each must cover the screen point the dressing pass computed for it. A
// model that is missing, misplaced or drawn with a broken material leaves
// that point in the sky's colour.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/render/Texture.h"
#include "support/EngineFixture.h"

namespace tw::test {
namespace {

// A virtual display for the test's lifetime; empty name when Xvfb is missing.
class LookDisplay {
 public:
  LookDisplay() {
    if (access("/usr/bin/Xvfb", X_OK) != 0) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 2);
      execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24",
            "-nolisten", "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char buf[32] = {};
    ssize_t n = read(fds[0], buf, sizeof buf - 1);
    close(fds[0]);
    if (n > 0) name_ = ":" + std::string(buf, static_cast<size_t>(n - (buf[n - 1] == '\n')));
  }
  ~LookDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// Pixels near (x, y) that are plainly not the magenta sky.
int coveredAround(const Texture& t, int x, int y) {
  int n = 0;
  for (int dy = -3; dy <= 3; ++dy)
    for (int dx = -3; dx <= 3; ++dx) {
      uint32_t p = t.pixel(x + dx, y + dy);
      int r = static_cast<int>(p >> 24), g = static_cast<int>((p >> 16) & 255),
          b = static_cast<int>((p >> 8) & 255);
      if (std::abs(r - 255) + g + std::abs(b - 255) > 90) ++n;
    }
  return n;
}

TEST(LookShotsTest, EveryFormAndTargetKindIsDrawnWhereItStands) {
  LookDisplay display;
  if (display.name().empty()) GTEST_SKIP() << "no Xvfb (tools/setup.sh installs it)";
  std::string dir = makeTempDir();
  std::ofstream(dir + "/script.txt") << "at 1\nquit\n";
  std::string png = dir + "/look.png";
  std::string cmd = "DISPLAY=" + display.name() + " " TWINFORM_APP_BIN " --data-dir " + dir +
                    "/data --content " TWINFORM_TEST_DATA "/look --script " + dir +
                    "/script.txt --frame-dt 0.05 --window 1280x720 --screenshot-at 0.3 " + png +
                    " >/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

  std::ifstream in(png, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::string err;
  auto shot = Texture::decode("look.png", bytes.str(), err);
  ASSERT_NE(shot, nullptr) << err;
  ASSERT_EQ(shot->width(), 1280);
  ASSERT_EQ(shot->height(), 720);
  EXPECT_EQ(coveredAround(*shot, 640, 40), 0) << "the sky above the models";

  std::ifstream pin(TWINFORM_TEST_DATA "/look/points.json");
  auto points = nlohmann::json::parse(pin, nullptr, false);
  ASSERT_TRUE(points.is_object() && points["points"].size() >= 10);
  for (const auto& p : points["points"]) {
    int x = p["at"][0].get<int>(), y = p["at"][1].get<int>();
    EXPECT_GE(coveredAround(*shot, x, y), 20)
        << p["name"].get<std::string>() << " at (" << x << ", " << y << ")";
  }
}

}  // namespace
}  // namespace tw::test
