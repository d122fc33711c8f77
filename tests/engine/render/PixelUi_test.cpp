// The interface drawn on the CPU, checked pixel by pixel on small frames:
// coverage of shared edges, blending, texture and atlas sampling, row and
// byte order, and the frames it leaves to the GPU.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/FontAtlas.h"
#include "engine/render/PixelUi.h"
#include "engine/render/RenderFrame.h"
#include "engine/render/Texture.h"
#include "engine/render/UiBuilder.h"
#include "support/heap/HeapCounter.h"

namespace tw::test {
namespace {

// A frame being put together by hand, and the pixels it draws into.
struct Picture {
  RenderFrame f;
  std::vector<uint8_t> px;
  int pitch = 0;

  Picture(int w, int h, int pad = 0) {
    f.width = w;
    f.height = h;
    pitch = 4 * w + pad;
    px.assign(static_cast<size_t>(pitch) * h, 0x55);
  }
  // Closes the vertices added since the last batch into one.
  void batch(std::shared_ptr<const Texture> t = nullptr, bool text = false) {
    uint32_t from = 0;
    if (!f.uiBatches.empty())
      from = f.uiBatches.back().firstVertex + f.uiBatches.back().vertexCount;
    f.uiBatches.push_back({std::move(t), text, from, static_cast<uint32_t>(f.ui.size()) - from});
  }
  void vertex(Vec2 p, Vec2 uv, Color c) { f.ui.push_back({p, uv, c}); }
  // A rectangle from min to max as two triangles, uv (0, 0) at its top left.
  void quad(Vec2 min, Vec2 max, Color c, Color right = Color::clear(), bool solid = false) {
    if (right == Color::clear()) right = c;
    const Vec2 s{FontAtlas::kSolidU, FontAtlas::kSolidV};
    auto uv = [&](Vec2 t) { return solid ? s : t; };
    vertex(min, uv({0, 1}), c);
    vertex({min.x, max.y}, uv({0, 0}), c);
    vertex(max, uv({1, 0}), right);
    vertex(min, uv({0, 1}), c);
    vertex(max, uv({1, 0}), right);
    vertex({max.x, min.y}, uv({1, 1}), right);
  }
  bool draw(PixelOrder o = PixelOrder::Rgba) { return drawUiPixels(f, px.data(), pitch, o); }
  // Channel c (0 r .. 3 a, for Rgba) of pixel (x, y), y up from the bottom.
  int at(int x, int y, int c = 0) const {
    return px[static_cast<size_t>(f.height - 1 - y) * pitch + 4 * x + c];
  }
};

TEST(PixelUiTest, AHalfTransparentShapeBlendsEveryPixelItCoversOnce) {
  // Rectangles (two triangles with a shared diagonal) with whole, fractional
  // and half-pixel bounds, and a fan of eight triangles around a point off
  // the pixel grid: each pixel whose centre is inside is blended once (128
  // over black), a pixel blended twice shows 192.
  struct Case {
    Vec2 min, max;
    int x0, x1, y0, y1;  // covered pixels, inclusive
    bool fan;
  } cases[] = {
      {{2, 3}, {9, 7}, 2, 8, 3, 6, false},
      {{2.3f, 1.6f}, {7.8f, 9.4f}, 2, 7, 2, 8, false},
      {{0, 0}, {16, 12}, 0, 15, 0, 11, false},
      // The diagonal through pixel centres, and edges through them: a
      // centre on the left or bottom edge is inside.
      {{0, 0}, {8, 8}, 0, 7, 0, 7, false},
      {{0.5f, 0.5f}, {4.5f, 4.5f}, 0, 3, 0, 3, false},
      {{-5, -5}, {3.2f, 30}, 0, 2, 0, 11, false},
      {{1.25f, 2.75f}, {13.75f, 10.25f}, 1, 13, 3, 9, true},
  };
  for (const Case& c : cases) {
    Picture p(16, 12);
    const Color half{1, 1, 1, 0.5f};
    if (c.fan) {
      const Vec2 centre{6.3f, 5.7f};
      const Vec2 ring[8] = {c.min, {7.1f, c.min.y}, {c.max.x, c.min.y}, {c.max.x, 6.6f},
                            c.max, {4.4f, c.max.y}, {c.min.x, c.max.y}, {c.min.x, 5.2f}};
      FontAtlas plain;  // only its solid block is sampled
      UiBuilder b(plain);
      for (int i = 0; i < 8; ++i) b.triangle(p.f, centre, ring[i], ring[(i + 1) % 8], half);
    } else {
      p.quad(c.min, c.max, half, Color::clear(), true);
    }
    p.batch();
    ASSERT_TRUE(p.draw());
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 16; ++x) {
        const bool in = x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1;
        ASSERT_EQ(p.at(x, y), in ? 128 : 0)
            << "(" << x << ", " << y << ") of " << c.min.x << "," << c.min.y << " " << c.max.x
            << "," << c.max.y << (c.fan ? " fan" : "");
        // The window's alpha: 0.5 * 0.5 + 1 * 0.5 over opaque black.
        ASSERT_EQ(p.at(x, y, 3), in ? 191 : 255);
      }
  }
}

TEST(PixelUiTest, ColoursBlendOverWhatIsThereWithTheirAlpha) {
  struct Case {
    Color under, over;
  } cases[] = {
      {{1, 0, 0, 1}, {0, 0, 1, 0.25f}},   {{0.2f, 0.6f, 1, 1}, {1, 1, 0, 0.7f}},
      {{1, 1, 1, 0.5f}, {0, 1, 0, 0.5f}}, {{0, 1, 0, 1}, {1, 0, 1, 0}},
      {{0, 1, 0, 1}, {1, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    Picture p(4, 4);
    p.quad({0, 0}, {4, 4}, c.under, Color::clear(), true);
    p.quad({1, 1}, {3, 3}, c.over, Color::clear(), true);
    p.batch();
    ASSERT_TRUE(p.draw());
    // What GL computes in floats: the under colour over opaque black, then
    // the over colour over that.
    const float u[4] = {c.under.r * c.under.a, c.under.g * c.under.a, c.under.b * c.under.a,
                        c.under.a * c.under.a + (1 - c.under.a)};
    const float o[4] = {c.over.r, c.over.g, c.over.b, c.over.a};
    for (int ch = 0; ch < 4; ++ch) {
      const float want = o[ch] * c.over.a + u[ch] * (1 - c.over.a);
      EXPECT_NEAR(p.at(2, 2, ch), want * 255, 1.01) << ch;
      EXPECT_NEAR(p.at(0, 0, ch), u[ch] * 255, 1.01) << ch;
    }
  }
}

TEST(PixelUiTest, TexturesAndColourRampsAreSampledAtPixelCentres) {
  // A 4 x 2 texture drawn one texel a pixel: u across, v from the top row,
  // each texel times the vertex colour.
  std::vector<uint8_t> texels;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      texels.insert(texels.end(),
                    {static_cast<uint8_t>(40 * x + 20), static_cast<uint8_t>(100 * y), 200, 255});
  auto tex = std::make_shared<Texture>("t", 4, 2, texels);
  Picture p(8, 6);
  p.quad({2, 3}, {6, 5}, {1, 0.5f, 1, 1});
  p.batch(tex);
  ASSERT_TRUE(p.draw());
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      const int px = 2 + x, py = 4 - y;  // the top row of the quad is row 4 from the bottom
      EXPECT_EQ(p.at(px, py, 0), 40 * x + 20) << x << "," << y;
      EXPECT_NEAR(p.at(px, py, 1), 50 * y, 1) << x << "," << y;
      EXPECT_EQ(p.at(px, py, 2), 200);
    }
  EXPECT_EQ(p.at(1, 3), 0);
  EXPECT_EQ(p.at(6, 3), 0);

  // Magnified two texels to four pixels: bilinear between the texel centres,
  // clamped at the edges.
  auto ramp =
      std::make_shared<Texture>("r", 2, 1, std::vector<uint8_t>{0, 0, 0, 255, 255, 255, 255, 255});
  Picture q(4, 1);
  q.quad({0, 0}, {4, 1}, Color::white());
  q.batch(ramp);
  ASSERT_TRUE(q.draw());
  const int want[4] = {0, 64, 191, 255};
  for (int x = 0; x < 4; ++x) EXPECT_NEAR(q.at(x, 0), want[x], 1) << x;

  // Shrunk to a quarter and an eighth: each pixel the mean of the 4 x 4 or
  // 8 x 8 texels it stands for, as the GPU's halved copies (mipmaps) give.
  auto texel = [](int x, int y) { return (x * x * 21 + y * 39 + x * y * 15) & 255; };
  std::vector<uint8_t> grid;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      grid.insert(grid.end(), {static_cast<uint8_t>(texel(x, y)), 0, 0, 255});
  auto tile = std::make_shared<Texture>("g", 8, 8, grid);
  Picture m(3, 2);
  m.quad({0, 0}, {2, 2}, Color::white());
  m.quad({2, 0}, {3, 1}, Color::white());
  m.batch(tile);
  ASSERT_TRUE(m.draw());
  auto mean = [&](int x0, int y0, int n) {
    int sum = 0;
    for (int y = y0; y < y0 + n; ++y)
      for (int x = x0; x < x0 + n; ++x) sum += texel(x, y);
    return static_cast<double>(sum) / (n * n);
  };
  EXPECT_NEAR(m.at(0, 1), mean(0, 0, 4), 1) << "top left";
  EXPECT_NEAR(m.at(1, 1), mean(4, 0, 4), 1) << "top right";
  EXPECT_NEAR(m.at(0, 0), mean(0, 4, 4), 1) << "bottom left";
  EXPECT_NEAR(m.at(2, 0), mean(0, 0, 8), 1) << "the whole texture in one pixel";

  // Colour across an untextured quad, from black at the left to white.
  Picture g(10, 1);
  g.quad({0, 0}, {10, 1}, Color::black(), Color::white(), true);
  g.batch();
  ASSERT_TRUE(g.draw());
  for (int x = 0; x < 10; ++x) EXPECT_NEAR(g.at(x, 0), (x + 0.5) / 10 * 255, 1) << x;
}

TEST(PixelUiTest, TextIsTheAtlasCoverageInTheColoursAlpha) {
  FontAtlas font;
  std::string err;
  if (!font.addDefaultFonts(err)) GTEST_SKIP() << "no system fonts: " << err;
  Picture p(60, 40);
  p.f.font = &font;
  UiBuilder b(font);
  b.text(p.f, "Hg", {5, 5}, {55, 35}, 24, false, 4, 1, {1, 0.5f, 0, 1});
  p.batch(nullptr, true);
  ASSERT_GE(p.f.ui.size(), 12u);
  ASSERT_TRUE(p.draw());
  const auto& atlas = font.pixels();
  int inked = 0;
  for (size_t q = 0; q + 5 < p.f.ui.size(); q += 6) {
    // The glyph quad's top left corner and its texel.
    const UiVertex& tl = p.f.ui[q + 1];
    const UiVertex& br = p.f.ui[q + 5];
    const int x0 = static_cast<int>(tl.position.x), top = static_cast<int>(tl.position.y);
    const int w = static_cast<int>(br.position.x) - x0, h = top - static_cast<int>(br.position.y);
    const int tx = static_cast<int>(std::lround(tl.uv.x * FontAtlas::kSize));
    const int ty = static_cast<int>(std::lround(tl.uv.y * FontAtlas::kSize));
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) {
        const int cov = atlas[static_cast<size_t>(ty + j) * FontAtlas::kSize + tx + i];
        const int y = top - 1 - j;
        // Over black: red is the coverage, green half of it.
        ASSERT_EQ(p.at(x0 + i, y, 0), cov) << i << "," << j;
        ASSERT_NEAR(p.at(x0 + i, y, 1), cov / 2.0, 1) << i << "," << j;
        ASSERT_EQ(p.at(x0 + i, y, 2), 0);
        inked += cov > 128;
      }
  }
  EXPECT_GT(inked, 40) << "the glyphs have ink";
}

TEST(PixelUiTest, RowsRunFromTheTopInEitherByteOrder) {
  struct Case {
    PixelOrder order;
    uint8_t red[4];  // a red pixel's bytes
  } cases[] = {{PixelOrder::Rgba, {255, 0, 0, 255}}, {PixelOrder::Bgrx, {0, 0, 255, 255}}};
  for (const Case& c : cases) {
    Picture p(5, 3, 8);                                          // rows padded past their pixels
    p.quad({0, 0}, {2, 1}, {1, 0, 0, 1}, Color::clear(), true);  // bottom left
    p.quad({4, 2}, {5, 3}, {0, 0, 1, 1}, Color::clear(), true);  // top right
    p.batch();
    ASSERT_TRUE(p.draw(c.order));
    const uint8_t* bottom = &p.px[static_cast<size_t>(2) * p.pitch];
    for (int x = 0; x < 2; ++x)
      for (int k = 0; k < 4; ++k) EXPECT_EQ(bottom[4 * x + k], c.red[k]) << x << " " << k;
    const uint8_t black[4] = {0, 0, 0, 255};
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(bottom[8 + k], black[k]);
      EXPECT_EQ(p.px[k], black[k]) << "top left";
      // Blue at the top right: the red pixel's bytes mirrored.
      EXPECT_EQ(p.px[16 + k], c.red[k == 3 ? 3 : 2 - k]) << "top right " << k;
    }
    for (int y = 0; y < 3; ++y)
      for (int k = 20; k < p.pitch; ++k)
        EXPECT_EQ(p.px[static_cast<size_t>(y) * p.pitch + k], 0x55) << "padding untouched";
  }
}

TEST(PixelUiTest, ABackdropOverTheWholeWindowHidesWhatCameBefore) {
  Picture p(6, 4);
  p.quad({0, 0}, {6, 4}, {1, 0, 0, 0.5f}, Color::clear(), true);
  p.quad({-1, 0}, {6, 5}, {0, 0, 1, 1}, Color::clear(), true);
  p.quad({1, 1}, {3, 3}, {1, 1, 1, 0.5f}, Color::clear(), true);
  p.batch();
  ASSERT_TRUE(p.draw());
  const int backdrop[4] = {0, 0, 255, 255}, over[4] = {128, 128, 255, 191};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(p.at(0, 0, c), backdrop[c]) << c;
    EXPECT_EQ(p.at(2, 2, c), over[c]) << c;
  }
  // Two halves that share no diagonal (the top left and top right halves)
  // leave the bottom middle uncovered: it shows the cleared window.
  Picture q(6, 4);
  q.vertex({0, 0}, {FontAtlas::kSolidU, FontAtlas::kSolidV}, Color::white());
  for (Vec2 a : {Vec2{0, 4}, Vec2{6, 4}, Vec2{0, 4}, Vec2{6, 4}, Vec2{6, 0}})
    q.vertex(a, {FontAtlas::kSolidU, FontAtlas::kSolidV}, Color::white());
  q.batch();
  ASSERT_TRUE(q.draw());
  EXPECT_EQ(q.at(3, 0, 0), 0);
  EXPECT_EQ(q.at(3, 0, 3), 255);
  EXPECT_EQ(q.at(0, 3, 0), 255);
}

TEST(PixelUiTest, DrawingAllocatesNothing) {
  if (!canCountAllocations()) GTEST_SKIP() << "a sanitizer build keeps its own allocator";
  FontAtlas font;
  std::string err;
  const bool fonts = font.addDefaultFonts(err);
  std::vector<uint8_t> texels(64 * 64 * 4, 200);
  auto tex = std::make_shared<Texture>("t", 64, 64, texels);
  Picture p(200, 100);
  p.f.font = &font;
  p.quad({0, 0}, {200, 100}, {0.1f, 0.2f, 0.3f, 1}, Color::clear(), true);
  p.quad({10, 10}, {190, 90}, {1, 1, 1, 0.4f}, {0, 0, 0, 0.8f}, true);
  p.batch();
  p.quad({20, 20}, {120, 80}, {1, 0.5f, 1, 0.9f});
  p.quad({130, 20}, {140, 27}, Color::white());
  p.batch(tex);
  if (fonts) {
    UiBuilder(font).text(p.f, "Accept", {0, 0}, {200, 100}, 20, true, 4, 1, Color::white());
    p.batch(nullptr, true);
  }
  startCountingAllocations();
  ASSERT_TRUE(p.draw(PixelOrder::Bgrx));
  EXPECT_EQ(stopCountingAllocations(), 0);
}

TEST(PixelUiTest, FramesWithViewsAreLeftToTheGpu) {
  Picture p(4, 4);
  p.quad({0, 0}, {4, 4}, Color::white(), Color::clear(), true);
  p.batch();
  p.f.views.emplace_back();
  EXPECT_FALSE(p.draw());
  for (uint8_t b : p.px) ASSERT_EQ(b, 0x55);
  // Nor does it draw into too short rows.
  p.f.views.clear();
  EXPECT_FALSE(drawUiPixels(p.f, p.px.data(), 12, PixelOrder::Rgba));
  // A batch that runs past the vertices draws what there is.
  p.f.uiBatches.back().vertexCount = 600;
  EXPECT_TRUE(p.draw());
  EXPECT_EQ(p.at(3, 3), 255);
}

}  // namespace
}  // namespace tw::test
