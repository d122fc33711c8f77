// The app in a window on a machine without a sound card (this one, and CI's):
// OpenAL and the ALSA library would each write a dozen errors of their own
// to standard error while the device opens. The game says it once, in its
// own log line, and plays on silently.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/EngineFixture.h"
#include "support/window/VirtualDisplay.h"

namespace tw::test {
namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(SilentSound, NoSoundCardGivesOneLineAndAQuietStandardError) {
  VirtualDisplay display{"640x480x24"};
  if (display.name().empty()) GTEST_SKIP() << "no Xvfb (tools/setup.sh installs it)";
  std::string dir = makeTempDir();
  std::ofstream(dir + "/script.txt") << "at 1.5\nquit\n";
  // Frames follow the clock, so the device has time to open (or fail to).
  std::string cmd = "DISPLAY=" + display.name() + " " TWINFORM_APP_BIN " --data-dir " + dir +
                    "/data --script " + dir + "/script.txt --window 320x240 >" + dir + "/out 2>" +
                    dir + "/err";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << readAll(dir + "/out") << readAll(dir + "/err");
  const std::string err = readAll(dir + "/err");
  EXPECT_EQ(err.find("ALSA lib"), std::string::npos) << err;
  EXPECT_EQ(err.find("AL lib"), std::string::npos) << err;
  if (!std::filesystem::exists("/dev/snd")) {
    const std::string out = readAll(dir + "/out");
    EXPECT_NE(out.find("playing silently"), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace tw::test
