// The app in a real window under a virtual display (Xvfb with Mesa's
// software OpenGL): a scripted run writes screenshots, and pixel tests check
// what a broken renderer would get wrong: the sky and ground, lit meshes
// where the camera puts them, a shadow, the interface laid out for the
// window's size, a text's glyphs and an image's radial fill; through both
// drawing APIs (OpenGL 3.3 core and OpenGL ES 3.0), which must agree.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "engine/render/Texture.h"
#include "support/EngineFixture.h"
#include "support/window/Pixels.h"
#include "support/window/VirtualDisplay.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

int brightness(Rgb c) {
  return c.r + c.g + c.b;
}

struct AppRun {
  int code = -1;
  std::string out;
  std::string err;  // what it wrote on its standard error (drivers, SDL)
};

// `env`: further VAR=VALUE words for the app's environment.
AppRun runApp(const std::string& display, const std::string& args, const std::string& env = "") {
  // The display's drivers (Mesa, SDL) keep allocations to the end of the
  // process, which a sanitizer build's leak check would report as the app's.
  char errFile[] = "/tmp/twinform-app-stderr-XXXXXX";
  int errFd = mkstemp(errFile);
  if (errFd >= 0) close(errFd);
  std::string cmd = "DISPLAY=" + display + " " + env +
                    " ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 " TWINFORM_APP_BIN " --quality high " + args +
                    " 2>" + (errFd >= 0 ? std::string(errFile) : "/dev/null");
  AppRun r;
  FILE* p = popen(cmd.c_str(), "r");
  if (p) {
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  if (errFd >= 0) {
    std::ifstream in(errFile, std::ios::binary);
    r.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    fs::remove(errFile);
  }
  return r;
}

std::shared_ptr<Texture> readPng(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  std::string err;
  return Texture::decode(file.filename().string(), s.str(), err);
}

// A way of drawing the check scene: the app's render.api setting, what the
// driver is told, and the log lines that must show which context it got.
// Mesa offers OpenGL ES 3.2 where 3.0 is asked for; held at 3.0 it refuses
// what a phone's ES 3.0 would (formats, calls and shader texts of later
// versions). Held at 2.0 it cannot make an ES 3.0 context at all, and the
// app must draw through desktop OpenGL instead.
struct DrawingApi {
  const char* setting;
  const char* env;
  const char* drawing;   // the device's line
  const char* fallback;  // the window's warning when it tried the other API
};

const DrawingApi kDesktopGl = {"gl", "", "drawing with OpenGL 3.3 core", nullptr};
const DrawingApi kDrawingApis[] = {
    kDesktopGl,
    {"gles", "MESA_GLES_VERSION_OVERRIDE=3.0", "drawing with OpenGL ES 3.0", nullptr},
    {"gles", "MESA_GLES_VERSION_OVERRIDE=2.0", "drawing with OpenGL 3.3 core",
     "no OpenGL ES 3.0 context"},
};

class WindowShotsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (display_.name().empty()) GTEST_SKIP() << "no Xvfb (tools/setup.sh installs it)";
    dir_ = makeTempDir();
    std::ofstream(dir_ + "/script.txt") << "at 1\nquit\n";
  }
  // Runs the check scene in a window of that size and returns its screenshot
  // (and what the run printed in `out`).
  std::shared_ptr<Texture> shot(const std::string& window, const DrawingApi& api = kDesktopGl,
                                std::string* out = nullptr) {
    std::string png = dir_ + "/shot-" + window + "-" + std::to_string(++shots_) + ".png";
    AppRun r = runApp(
        display_.name(),
        "--data-dir " + dir_ + "/data --content " TWINFORM_TEST_DATA "/render --script " + dir_ +
            "/script.txt --frame-dt 0.05 --window " + window + " --screenshot-at 0.5 " + png +
            " --setting render.api=" + api.setting + " --setting render.checkErrors=true",
        api.env);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\"screenshot " + png), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(api.drawing), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("no OpenGL ES 3.0 context") != std::string::npos, api.fallback != nullptr)
        << r.out;
    // Neither a refused call nor anything else goes wrong.
    EXPECT_EQ(r.out.find("\"level\":\"error\""), std::string::npos) << r.out;
    if (out) *out = r.out;
    auto t = readPng(png);
    EXPECT_NE(t, nullptr) << png;
    return t;
  }

  VirtualDisplay display_;
  std::string dir_;
  int shots_ = 0;
};

// Pixels where two pictures differ by more than a driver's rounding.
int differingPixels(const Texture& a, const Texture& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      Rgb p = at(a, x, y), q = at(b, x, y);
      if (std::abs(p.r - q.r) > 24 || std::abs(p.g - q.g) > 24 || std::abs(p.b - q.b) > 24) ++n;
    }
  return n;
}

// What a broken renderer would get wrong in the check scene at 1280 × 720.
void checkScene(const Texture& t) {
  // Sky above the horizon in the camera's background colour, ground below.
  Rgb sky = at(t, 640, 150), ground = at(t, 640, 650);
  EXPECT_GT(sky.b, sky.r + 40) << "sky";
  EXPECT_NEAR(ground.r, ground.b, 25) << "grey ground";
  EXPECT_GT(brightness(ground), 200);
  // The camera at (0, 3, −8) pitched 15° with a 60° view puts the red box's
  // centre (−2, 0.5, 0) at about (491, 386) and the green ball's (2, 0.75, 0)
  // at about (790, 368), from the top left.
  Rgb box = at(t, 491, 386), ball = at(t, 790, 368);
  EXPECT_GT(box.r, box.g + 100) << "red box";
  EXPECT_GT(ball.g, ball.r + 100) << "green ball";
  // Lit: the ball's side towards the sun is brighter than the far side.
  EXPECT_GT(brightness(at(t, 760, 340)), brightness(at(t, 825, 405)) + 40) << "lighting";
  // The sun casts the ball's shadow onto the ground beside it.
  int shadowed = 0;
  for (int y = 385; y < 435; y += 2)
    for (int x = 690; x < 820; x += 2)
      if (brightness(at(t, x, y)) < brightness(ground) * 0.7) ++shadowed;
  EXPECT_GT(shadowed, 40) << "shadow";
  // The score panel: white at the top left, 20 px in, with dark glyphs.
  EXPECT_GT(brightness(at(t, 25, 25)), 740);
  EXPECT_LT(brightness(at(t, 330, 60)), 740) << "the panel ends at 320";
  int ink = 0;
  for (int y = 22; y < 98; ++y)
    for (int x = 22; x < 318; ++x)
      if (brightness(at(t, x, y)) < 200) ++ink;
  EXPECT_GT(ink, 400) << "text";
  EXPECT_LT(ink, 12000) << "text, not a filled box";
  // The badge's sprite, 120 px at the bottom left, 20 px in: its image's
  // top left quarter red, top right blue, bottom left green (rows from the top).
  Rgb tl = at(t, 50, 610), tr = at(t, 110, 610), bl = at(t, 50, 670);
  EXPECT_GT(tl.r, tl.b + 100) << "sprite top left";
  EXPECT_GT(tr.b, tr.r + 100) << "sprite top right";
  EXPECT_GT(bl.g, bl.r + 100) << "sprite bottom left";
  // The dial filled a quarter from the top, clockwise: its top right quadrant.
  Rgb filled = at(t, 1220, 580), empty = at(t, 1140, 660);
  EXPECT_GT(filled.r, 200);
  EXPECT_GT(filled.g, 180);
  EXPECT_LT(filled.b, 80);
  EXPECT_GT(empty.b, 60) << "the unfilled part shows the ground";
}

TEST_F(WindowShotsTest, TheSceneAndTheInterfaceAreWhereTheyBelong) {
  std::shared_ptr<Texture> first;
  for (const DrawingApi& api : kDrawingApis) {
    SCOPED_TRACE(std::string("render.api=") + api.setting + " " + api.env);
    auto t = shot("1280x720", api);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->width(), 1280);
    ASSERT_EQ(t->height(), 720);
    checkScene(*t);
    // Every API draws the same picture, give or take the edges of shapes.
    if (!first)
      first = t;
    else
      EXPECT_LT(differingPixels(*first, *t), 1280 * 720 / 100);
  }
}

TEST_F(WindowShotsTest, TheCanvasScalesToASmallerWindow) {
  auto t = shot("640x480");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->width(), 640);
  // Reference 1280 × 720 matched half by width, half by height: scale
  // sqrt(0.5 × 0.667) = 0.577, so the 300 × 80 panel 20 px in becomes
  // 173 × 46 about 11.5 px in.
  EXPECT_GT(brightness(at(*t, 14, 14)), 740);
  EXPECT_GT(brightness(at(*t, 180, 54)), 740);
  EXPECT_LT(brightness(at(*t, 192, 30)), 740) << "narrower than at full size";
  EXPECT_LT(brightness(at(*t, 100, 62)), 740) << "lower than at full size";
}

// The window has its drawing context from the start: the consent screen's
// first frame is drawn by the device, as every frame after it.
TEST_F(WindowShotsTest, TheFirstFrameIsDrawnByTheDevice) {
  const std::string first = dir_ + "/first.png";
  std::ofstream(dir_ + "/short.txt") << "at 0.2\nquit\n";
  AppRun r = runApp(display_.name(), "--data-dir " + dir_ + "/data --script " + dir_ +
                                         "/short.txt --frame-dt 0.05 --window 1280x720"
                                         " --screenshot-at 0 " +
                                         first);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  const size_t shown = r.out.find("the first frame is drawn"),
               drawing = r.out.find("drawing with OpenGL 3.3 core");
  ASSERT_NE(shown, std::string::npos) << r.out;
  ASSERT_NE(drawing, std::string::npos) << r.out;
  EXPECT_LT(drawing, shown) << "drawing starts before the first frame";
  auto t = readPng(first);
  ASSERT_NE(t, nullptr);
  EXPECT_GT(brightness(at(*t, 640, 400)), 30) << "not blank: the dialog";
}

int countOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A display of 16-bit pixels has no OpenGL configuration of 8 bits a
// channel: SDL's context takes what the display offers, and the app draws.
TEST(WindowFallbackTest, A16BitDisplayDraws) {
  VirtualDisplay display("1280x720x16");
  if (display.name().empty()) GTEST_SKIP() << "no Xvfb (tools/setup.sh installs it)";
  const std::string dir = makeTempDir(), png = dir + "/shot.png";
  std::ofstream(dir + "/script.txt") << "at 0.2\nquit\n";
  AppRun r = runApp(display.name(), "--data-dir " + dir + "/data --script " + dir +
                                        "/script.txt --frame-dt 0.05 --window 640x360"
                                        " --screenshot-at 0.1 " +
                                        png);
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("drawing with OpenGL"), std::string::npos) << r.out;
  auto t = readPng(png);
  ASSERT_NE(t, nullptr);
  EXPECT_GT(brightness(at(*t, 320, 200)), 30) << "the consent dialog is drawn";
}

// The linked programs are kept in the app's data between runs: a run from
// kept programs draws what a run that built them drew, and a damaged file
// costs one line and is built and stored again.
TEST_F(WindowShotsTest, KeptProgramsDrawWhatBuiltOnesDrew) {
  const fs::path programs = fs::path(dir_) / "data/app/programs";
  std::string out;
  auto built = shot("640x360", kDesktopGl, &out);
  ASSERT_NE(built, nullptr);
  if (!fs::exists(programs / "mesh.bin"))
    GTEST_SKIP() << "the driver hands out no program binaries";
  for (const char* p : {"ui", "mesh", "depth", "sky", "particle"})
    EXPECT_TRUE(fs::exists(programs / (std::string(p) + ".bin"))) << p;
  EXPECT_EQ(countOf(out, "program cache"), 0) << out;

  auto kept = shot("640x360", kDesktopGl, &out);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(countOf(out, "program cache"), 0) << out;
  EXPECT_TRUE(kept->pixels() == built->pixels()) << "drawn from kept programs";

  // One file with a byte changed, one cut short.
  const fs::path ui = programs / "ui.bin", mesh = programs / "mesh.bin";
  std::string bytes;
  {
    std::ifstream in(ui, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5A);
  std::ofstream(ui, std::ios::binary | std::ios::trunc) << bytes;
  fs::resize_file(mesh, fs::file_size(mesh) / 2);
  auto rebuilt = shot("640x360", kDesktopGl, &out);
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_EQ(countOf(out, "program cache"), 2) << out;
  EXPECT_NE(out.find("ui.bin: damaged"), std::string::npos) << out;
  EXPECT_NE(out.find("mesh.bin: damaged"), std::string::npos) << out;
  EXPECT_EQ(out.find("\"type\":\"error\""), std::string::npos) << out;
  EXPECT_TRUE(rebuilt->pixels() == built->pixels());

  // Both were stored again, whole.
  shot("640x360", kDesktopGl, &out);
  EXPECT_EQ(countOf(out, "program cache"), 0) << out;
}

// The demo script through the app's start to a won mission, in the window:
// downloads, loads, taps and the runner's commands all run inside the
// window's frames, and the screenshots come out at the window's size. Both
// APIs draw the whole game (particles, see-through materials, every screen)
// without a refused call.
TEST_F(WindowShotsTest, TheDemoPlaysToAWonMissionInTheWindow) {
  for (const DrawingApi& api : {kDrawingApis[0], kDrawingApis[1]}) {
    SCOPED_TRACE(std::string("render.api=") + api.setting + " " + api.env);
    std::string play = dir_ + "/play-" + api.setting + ".png",
                win = dir_ + "/win-" + api.setting + ".png";
    AppRun r =
        runApp(display_.name(),
               "--data-dir " + dir_ + "/demo-" + api.setting +
                   " --script " TWINFORM_ASSETS_DIR
                   "/demo/demo.twscript --frame-dt 0.05 --window 640x360"
                   " --screenshot-at 11 " +
                   play + " --screenshot-at 22 " + win + " --setting render.api=" + api.setting +
                   " --setting render.checkErrors=true",
               api.env);
    EXPECT_EQ(r.code, 0) << r.out.substr(r.out.size() > 3000 ? r.out.size() - 3000 : 0) << r.err;
    EXPECT_NE(r.out.find("\"text\":\"OpenGameOver_1_Win\""), std::string::npos);
    EXPECT_EQ(r.out.find("\"type\":\"error\""), std::string::npos);
    EXPECT_NE(r.out.find(api.drawing), std::string::npos);
    EXPECT_EQ(r.out.find("refused a call"), std::string::npos) << r.out;
    for (const std::string& f : {play, win}) {
      auto t = readPng(f);
      ASSERT_NE(t, nullptr) << f;
      EXPECT_EQ(t->width(), 640);
      EXPECT_EQ(t->height(), 360);
    }
  }
}

}  // namespace
}  // namespace tw::test
