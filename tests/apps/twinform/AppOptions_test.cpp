// The windowed app's own options: an orientation given with a size turns the
// size to it, and the rest of the line is left for the runner.
#include <gtest/gtest.h>

#include "apps/twinform/AppOptions.h"

namespace tw::app {
namespace {

TEST(AppOptionsTest, AnOrientationTurnsTheGivenSize) {
  struct Case {
    std::vector<std::string> args;
    int width, height;
    bool portrait;
  };
  const Case cases[] = {
      {{"--window", "1280x720", "--portrait"}, 720, 1280, true},
      {{"--portrait", "--window", "1280x720"}, 720, 1280, true},
      {{"--window", "720x1280", "--portrait"}, 720, 1280, true},
      {{"--window", "720x1280", "--landscape"}, 1280, 720, false},
      {{"--window", "720x1280"}, 720, 1280, false},  // no orientation: as given
      {{"--portrait"}, 405, 720, true},
      {{"--window", "800x800", "--portrait"}, 800, 800, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("--frame-dt");
    args.push_back("0.05");
    SCOPED_TRACE(testing::PrintToString(c.args));
    AppOptions o;
    std::string err;
    ASSERT_TRUE(takeAppOptions(args, o, err)) << err;
    EXPECT_EQ(o.width, c.width);
    EXPECT_EQ(o.height, c.height);
    EXPECT_EQ(o.portrait, c.portrait);
    EXPECT_EQ(args, (std::vector<std::string>{"--frame-dt", "0.05"}));
  }
}

}  // namespace
}  // namespace tw::app
