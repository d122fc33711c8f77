// The interface drawn on the CPU (the app's first frame) against the same
// frames drawn by the OpenGL device in a real window under a virtual display:
// the shell's screens as the app builds them, and a frame made to catch the
// details (edges through pixel centres, colour ramps, a sprite magnified and
// shrunk, faint and bright text), and triangles scattered at random.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "apps/twinform/Hud.h"
#include "engine/platform/Window.h"
#include "engine/render/FontAtlas.h"
#include "engine/render/FrameBuilder.h"
#include "engine/render/PixelUi.h"
#include "engine/render/RenderFrame.h"
#include "engine/render/Screen.h"
#include "engine/render/Texture.h"
#include "engine/render/UiBuilder.h"
#include "support/GameFixture.h"
#include "support/window/VirtualDisplay.h"

namespace tw::test {
namespace {

struct Difference {
  double mean = 0;    // per channel, of 255
  double within = 0;  // share of pixels whose channels all differ by at most 8
  int worst = 0;      // the largest difference of a channel
  int worstX = 0, worstY = 0;
};

// Red, green and blue compared (the window has no alpha to show).
Difference compare(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w, int h) {
  Difference d;
  uint64_t sum = 0, close = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = (static_cast<size_t>(y) * w + x) * 4;
      int most = 0;
      for (int c = 0; c < 3; ++c) {
        const int diff = std::abs(a[i + c] - b[i + c]);
        sum += static_cast<uint64_t>(diff);
        most = std::max(most, diff);
      }
      close += most <= 8;
      if (most > d.worst) {
        d.worst = most;
        d.worstX = x;
        d.worstY = y;
      }
    }
  const double n = static_cast<double>(w) * h;
  d.mean = static_cast<double>(sum) / (3 * n);
  d.within = static_cast<double>(close) / n;
  return d;
}

class PixelUiMatchesGlTest : public GameFixture {
 protected:
  void SetUp() override {
    if (display_.name().empty()) GTEST_SKIP() << "no Xvfb (tools/setup.sh installs it)";
    setenv("DISPLAY", display_.name().c_str(), 1);
    WindowOptions wo;
    wo.width = 1280;
    wo.height = 720;
    wo.vsync = false;
    std::string err;
    window_ = makeSdlWindow(wo, err);
    ASSERT_NE(window_, nullptr) << err;
    GlDeviceOptions go;
    go.shadowMapSize = 0;
    go.checkEveryFrame = true;
    device_ = makeGlRenderDevice(err, go);
    ASSERT_NE(device_, nullptr) << err;
    if (!font_.addDefaultFonts(err)) GTEST_SKIP() << "no system fonts: " << err;
    w_ = window_->width();
    h_ = window_->height();
    Screen::setSize(w_, h_);
    frame_.font = &font_;
  }
  void TearDown() override {
    device_.reset();
    window_.reset();
    Screen::reset();
  }

  // The frame as the app builds it for the scene on screen.
  void buildScene() {
    frame_.clear();
    scene_.build(*engine_, frame_, w_, h_);
    ui_.build(frame_);
    hud_.draw(*engine_, frame_, ui_, 0);
  }

  // Both drawings of frame_; the CPU's must be drawn, and the pictures kept
  // for a look when they differ.
  Difference both(const std::string& name) {
    Difference d;
    device_->draw(frame_);
    std::vector<uint8_t> gl;
    EXPECT_TRUE(device_->readPixels(w_, h_, gl));
    std::vector<uint8_t> cpu(static_cast<size_t>(w_) * h_ * 4);
    EXPECT_TRUE(drawUiPixels(frame_, cpu.data(), 4 * w_, PixelOrder::Rgba));
    if (gl.size() != cpu.size()) return d;
    d = compare(gl, cpu, w_, h_);
    const char* keep = std::getenv("TWINFORM_KEEP_SHOTS");
    if (d.mean > 0.5 || d.within < 0.999 || keep) {
      const std::string dir = keep ? keep : ::testing::TempDir();
      const std::string stem = dir + "/pixelui-" + name;
      std::ofstream(stem + "-gl.png", std::ios::binary) << Texture::encodePng(w_, h_, gl.data());
      std::ofstream(stem + "-cpu.png", std::ios::binary) << Texture::encodePng(w_, h_, cpu.data());
      std::printf("%s: pictures in %s-{gl,cpu}.png\n", name.c_str(), stem.c_str());
    }
    std::printf("%s: mean difference %.3f, %.4f within 8, worst %d at (%d, %d)\n", name.c_str(),
                d.mean, d.within, d.worst, d.worstX, d.worstY);
    return d;
  }

  VirtualDisplay display_;
  std::unique_ptr<Window> window_;
  std::unique_ptr<RenderDevice> device_;
  FontAtlas font_;
  FrameBuilder scene_;
  UiBuilder ui_{font_};
  app::Hud hud_;
  RenderFrame frame_;
  int w_ = 0, h_ = 0;
};

TEST_F(PixelUiMatchesGlTest, TheShellsScreensLookTheSame) {
  for (const char* scene : {"Consent", "Loader", "AppMenu"}) {
    SCOPED_TRACE(scene);
    open(scene);
    buildScene();
    ASSERT_TRUE(frame_.views.empty()) << "an interface-only screen";
    ASSERT_FALSE(frame_.uiBatches.empty());
    Difference d = both(scene);
    EXPECT_LT(d.mean, 1.5);
    EXPECT_GE(d.within, 0.99);
  }
}

TEST_F(PixelUiMatchesGlTest, EdgesRampsSpritesAndTextLookTheSame) {
  frame_.clear();
  frame_.width = w_;
  frame_.height = h_;
  // A sprite with detail: stripes, a checker and a soft disc.
  const int tw = 64, th = 48;
  std::vector<uint8_t> texels;
  for (int y = 0; y < th; ++y)
    for (int x = 0; x < tw; ++x) {
      const float dx = static_cast<float>(x) - 32, dy = static_cast<float>(y) - 24;
      const float disc = std::clamp(1.0f - (std::sqrt(dx * dx + dy * dy) - 16) / 4, 0.0f, 1.0f);
      texels.push_back(static_cast<uint8_t>((x * 4) & 255));
      texels.push_back(((x / 4 + y / 4) & 1) ? 230 : 20);
      texels.push_back(static_cast<uint8_t>(y * 5));
      texels.push_back(static_cast<uint8_t>(55 + 200 * disc));
    }
  auto sprite = std::make_shared<Texture>("sprite", tw, th, texels);
  const Vec2 solid{FontAtlas::kSolidU, FontAtlas::kSolidV};
  auto vertex = [&](Vec2 p, Vec2 uv, Color c) { frame_.ui.push_back({p, uv, c}); };
  auto close = [&](std::shared_ptr<const Texture> t, bool text) {
    uint32_t from = 0;
    if (!frame_.uiBatches.empty())
      from = frame_.uiBatches.back().firstVertex + frame_.uiBatches.back().vertexCount;
    frame_.uiBatches.push_back(
        {std::move(t), text, from, static_cast<uint32_t>(frame_.ui.size()) - from});
  };
  auto quad = [&](Vec2 a, Vec2 b, Color left, Color right, bool textured) {
    auto uv = [&](Vec2 t) { return textured ? t : solid; };
    vertex(a, uv({0, 1}), left);
    vertex({a.x, b.y}, uv({0, 0}), left);
    vertex(b, uv({1, 0}), right);
    vertex(a, uv({0, 1}), left);
    vertex(b, uv({1, 0}), right);
    vertex({b.x, a.y}, uv({1, 1}), right);
  };
  // A grey backdrop, half-transparent panels on half and odd bounds, a fan,
  // ramps in colour and alpha.
  quad({0, 0}, {static_cast<float>(w_), static_cast<float>(h_)}, {0.3f, 0.35f, 0.4f, 1},
       {0.3f, 0.35f, 0.4f, 1}, false);
  quad({20.5f, 30.5f}, {400.5f, 300.5f}, {1, 1, 1, 0.5f}, {1, 1, 1, 0.5f}, false);
  quad({100.25f, 60.75f}, {300.7f, 500.3f}, {0.9f, 0.2f, 0.1f, 0.6f}, {0.9f, 0.2f, 0.1f, 0.6f},
       false);
  quad({450, 40}, {1250, 120}, {0, 0, 0, 1}, {1, 1, 1, 1}, false);
  quad({450, 140}, {1250, 220}, {1, 0.5f, 0, 0}, {0, 0.5f, 1, 1}, false);
  UiBuilder b(font_);
  for (int i = 0; i < 12; ++i) {
    const float a0 = static_cast<float>(i) * 0.5236f, a1 = a0 + 0.5236f;
    b.triangle(frame_, {640.5f, 420.5f}, {640.5f + 90 * std::cos(a0), 420.5f + 90 * std::sin(a0)},
               {640.5f + 90 * std::cos(a1), 420.5f + 90 * std::sin(a1)}, {0.1f, 0.8f, 0.3f, 0.75f});
  }
  close(nullptr, false);
  // The sprite at its size, magnified, and shrunk.
  quad({800, 300}, {864, 348}, Color::white(), Color::white(), true);
  quad({900.5f, 260.25f}, {1180.5f, 470.75f}, {1, 0.9f, 0.8f, 1}, {1, 0.9f, 0.8f, 1}, true);
  quad({1200, 300}, {1232, 324}, Color::white(), Color::white(), true);
  quad({1200, 340}, {1220, 355}, Color::white(), Color::white(), true);
  quad({1200.5f, 370.5f}, {1210.5f, 378}, Color::white(), Color::white(), true);
  close(sprite, false);
  b.text(frame_, "The quick brown fox jumps over the lazy dog 0123456789", {20, 560}, {1260, 700},
         28, false, 3, 1, {1, 1, 1, 1});
  b.text(frame_, "Bold, faint and small: Qu'est-ce? Ünïcödé", {20, 500}, {1260, 560}, 14, true, 3,
         1, {1, 0.9f, 0.2f, 0.45f});
  close(nullptr, true);
  Difference d = both("details");
  EXPECT_LT(d.mean, 1.5);
  EXPECT_GE(d.within, 0.99);
}

// Triangles of every slope and size, many with corners on half pixels or
// on the 256th-of-a-pixel grid, colours varying across them, over each
// other: where the two rasterisers disagree on which pixels an edge takes,
// or how values spread across a triangle, the pictures part.
TEST_F(PixelUiMatchesGlTest, ScatteredTrianglesLookTheSame) {
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  auto coord = [&](float size) {
    const float v = next() * size;
    switch (seed % 3) {
      case 0:
        return std::round(v * 2) / 2;  // whole or half pixels
      case 1:
        return std::round(v * 256) / 256;  // the snapping grid
      default:
        return v;
    }
  };
  std::vector<uint8_t> texels;
  for (int i = 0; i < 32 * 32; ++i)
    for (int c = 0; c < 4; ++c) texels.push_back(static_cast<uint8_t>(next() * 256));
  auto noise = std::make_shared<Texture>("noise", 32, 32, texels);
  // Plain colours, then a texture stretched every way (uv at random).
  for (bool textured : {false, true}) {
    SCOPED_TRACE(textured ? "textured" : "plain");
    frame_.clear();
    frame_.width = w_;
    frame_.height = h_;
    for (int i = 0; i < 300; ++i) {
      const float cx = coord(static_cast<float>(w_)), cy = coord(static_cast<float>(h_));
      const float r = 4 + next() * 200;
      for (int k = 0; k < 3; ++k) {
        const Vec2 p{cx + coord(2 * r) - r, cy + coord(2 * r) - r};
        const Color c{next(), next(), next(), 0.2f + 0.8f * next()};
        const Vec2 uv =
            textured ? Vec2{next(), next()} : Vec2{FontAtlas::kSolidU, FontAtlas::kSolidV};
        frame_.ui.push_back({p, uv, c});
      }
    }
    frame_.uiBatches.push_back(
        {textured ? noise : nullptr, false, 0, static_cast<uint32_t>(frame_.ui.size())});
    Difference d = both(textured ? "scattered-textured" : "scattered");
    EXPECT_LT(d.mean, 1.5);
    EXPECT_GE(d.within, 0.99);
  }
}

}  // namespace
}  // namespace tw::test
