// What the interface draws, checked on small images rasterised from the
// triangles it hands the device: fill shapes, drawing order against hit
// testing, canvas scaling and button looks.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/UiBuilder.h"
#include "engine/ui/Button.h"
#include "engine/ui/UiEventSystem.h"
#include "engine/ui/UiFixture.h"
#include "support/render/Raster.h"

namespace tw::test {
namespace {

Raster rasterFill(const Image& img, int size = 40) {
  std::vector<Vec2> tris;
  UiBuilder::fillTriangles(img, tris);
  Raster r(size, size);
  for (size_t i = 0; i + 2 < tris.size(); i += 3)
    r.tri(tris[i] * static_cast<float>(size), tris[i + 1] * static_cast<float>(size),
          tris[i + 2] * static_cast<float>(size), Color::white());
  return r;
}

class UiDrawingTest : public UiFixture {
 protected:
  Raster draw(int w, int h) {
    RenderFrame f;
    UiBuilder(font_).build(f);
    Raster r(w, h);
    for (size_t i = 0; i + 2 < f.ui.size(); i += 3)
      r.tri(f.ui[i].position, f.ui[i + 1].position, f.ui[i + 2].position, f.ui[i].color);
    return r;
  }
  FontAtlas font_;
};

TEST(UiFillTest, FillShapesCoverWhatTheirMethodAndOriginSay) {
  using M = Image::FillMethod;
  struct Case {
    M method;
    int origin;
    bool clockwise;
    float amount;
    // Probe points (fractions) inside and outside the fill.
    Vec2 in, out;
  } cases[] = {
      {M::Horizontal, 0, true, 0.5f, {0.25f, 0.5f}, {0.75f, 0.5f}},
      {M::Horizontal, 1, true, 0.5f, {0.75f, 0.5f}, {0.25f, 0.5f}},
      {M::Vertical, 0, true, 0.25f, {0.5f, 0.1f}, {0.5f, 0.4f}},
      {M::Vertical, 1, true, 0.25f, {0.5f, 0.9f}, {0.5f, 0.6f}},
      // From the top, clockwise: the top right quarter first.
      {M::Radial360, 2, true, 0.25f, {0.75f, 0.75f}, {0.25f, 0.75f}},
      {M::Radial360, 2, false, 0.25f, {0.25f, 0.75f}, {0.75f, 0.75f}},
      // From the bottom, clockwise, three quarters: all but the bottom right.
      {M::Radial360, 0, true, 0.75f, {0.75f, 0.75f}, {0.75f, 0.25f}},
      // Around the bottom left corner, clockwise from the left edge: half of
      // it is the triangle above the diagonal.
      {M::Radial90, 0, true, 0.5f, {0.2f, 0.8f}, {0.8f, 0.2f}},
      // Around the bottom edge's middle, clockwise from the left: the left half.
      {M::Radial180, 0, true, 0.5f, {0.25f, 0.5f}, {0.75f, 0.5f}},
  };
  for (const Case& c : cases) {
    Image img;
    img.imageType = Image::Type::Filled;
    img.fillMethod = c.method;
    img.fillOrigin = c.origin;
    img.fillClockwise = c.clockwise;
    img.setFillAmount(c.amount);
    Raster r = rasterFill(img);
    std::string what = std::to_string(static_cast<int>(c.method)) + "/" + std::to_string(c.origin) +
                       (c.clockwise ? " cw " : " ccw ") + std::to_string(c.amount);
    EXPECT_NEAR(r.covered(), c.amount, 0.04f) << what;
    EXPECT_GT(r.at(static_cast<int>(c.in.x * 40), static_cast<int>(c.in.y * 40)).a, 0) << what;
    EXPECT_EQ(r.at(static_cast<int>(c.out.x * 40), static_cast<int>(c.out.y * 40)).a, 0) << what;
  }
  // Empty and full, and a plain image whatever its amount.
  Image img;
  img.imageType = Image::Type::Filled;
  img.setFillAmount(0);
  EXPECT_EQ(rasterFill(img).covered(), 0);
  img.setFillAmount(1);
  EXPECT_NEAR(rasterFill(img).covered(), 1, 1e-6);
  img.imageType = Image::Type::Simple;
  img.setFillAmount(0.1f);
  EXPECT_NEAR(rasterFill(img).covered(), 1, 1e-6);
}

TEST_F(UiDrawingTest, TheTopmostDrawnElementIsTheOneATapHits) {
  Screen::setSize(64, 64);
  GameObject* low = makeCanvas("Low");
  GameObject* high = makeCanvas("High");
  high->getComponent<Canvas>()->sortingOrder = 1;
  GameObject* a = makeElement("A", low, {40, 40}, {-8, 0});
  GameObject* b = makeElement("B", low, {40, 40}, {8, 0});    // a later sibling: over A
  GameObject* c = makeElement("C", high, {10, 10}, {12, 0});  // a higher canvas: over both
  a->getComponent<Image>()->color = {1, 0, 0, 1};
  b->getComponent<Image>()->color = {0, 1, 0, 1};
  c->getComponent<Image>()->color = {0, 0, 1, 1};
  frames();
  Raster r = draw(64, 64);
  struct Probe {
    Vec2 p;
    GameObject* hit;
    Color drawn;
  } probes[] = {
      {{8, 32}, a, {1, 0, 0, 1}},  {{32, 32}, b, {0, 1, 0, 1}},  // where A and B overlap
      {{44, 32}, c, {0, 0, 1, 1}}, {{58, 32}, b, {0, 1, 0, 1}}, {{32, 60}, nullptr, Color::clear()},
  };
  for (const Probe& p : probes) {
    EXPECT_EQ(UiEvents::pick(p.p), p.hit) << p.p.x << "," << p.p.y;
    EXPECT_EQ(r.at(static_cast<int>(p.p.x), static_cast<int>(p.p.y)), p.drawn)
        << p.p.x << "," << p.p.y;
  }
  // Hidden elements are neither drawn nor hit.
  b->setActive(false);
  frames();
  EXPECT_EQ(UiEvents::pick({32, 32}), a);
  EXPECT_EQ(draw(64, 64).at(32, 32), (Color{1, 0, 0, 1}));
}

TEST_F(UiDrawingTest, CanvasesScaleToTheScreenAndButtonsShowTheirState) {
  GameObject* canvas = makeCanvas();
  auto* cv = canvas->getComponent<Canvas>();
  cv->referenceResolution = {200, 100};
  cv->matchWidthOrHeight = 0;  // by width
  GameObject* e = makeElement("Button", canvas, {100, 50});
  auto* btn = e->addComponent<Button>();
  for (int width : {200, 100}) {
    Screen::setSize(width, width / 2);
    frames();
    Raster r = draw(width, width / 2);
    // Half the reference width at any size: a quarter of the screen's area.
    EXPECT_NEAR(r.covered(), 0.25f, 0.02f) << width;
    EXPECT_GT(r.at(width / 2, width / 4).a, 0) << width;
    EXPECT_EQ(r.at(width / 8, width / 4).a, 0) << width;
  }
  EXPECT_EQ(draw(100, 50).at(50, 25), Color::white());
  btn->interactable = false;
  Color faded = draw(100, 50).at(50, 25);
  EXPECT_LT(faded.a, 0.6f);
  btn->interactable = true;
  auto& pointers = engine_->system<UiEventSystem>();
  engine_->runFrame(10, 0.02, [&] { pointers.pointerDown(0, {50, 25}); });
  Color pressed = draw(100, 50).at(50, 25);
  EXPECT_LT(pressed.r, 0.9f);
  EXPECT_EQ(pressed.a, 1);
  engine_->runFrame(10.02, 0.02, [&] { pointers.pointerUp(0, {50, 25}); });
  EXPECT_EQ(draw(100, 50).at(50, 25), Color::white());
}

TEST_F(UiDrawingTest, TextsBecomeGlyphsInsideTheirBoxAndBadUtf8IsReplaced) {
  ASSERT_TRUE(font_.ready() || [&] {
    std::string err;
    return font_.addDefaultFonts(err);
  }());
  RenderFrame f;
  UiBuilder ui(font_);
  ui.text(f, "Hi\nthere", {10, 10}, {200, 100}, 20, false, 0, 1, Color::white());
  ASSERT_FALSE(f.ui.empty());
  float minX = 1e9f, maxY = -1e9f, minY = 1e9f;
  for (const UiVertex& v : f.ui) {
    minX = std::min(minX, v.position.x);
    maxY = std::max(maxY, v.position.y);
    minY = std::min(minY, v.position.y);
  }
  EXPECT_GE(minX, 10);
  EXPECT_LE(maxY, 100);
  EXPECT_LT(minY, 100 - 2 * 20) << "two lines";
  // One quad per letter.
  EXPECT_EQ(f.ui.size(), 7u * 6u);
  size_t i = 0;
  std::string bad = "a\xff\xc3";
  EXPECT_EQ(FontAtlas::nextCodepoint(bad, i), uint32_t{'a'});
  EXPECT_EQ(FontAtlas::nextCodepoint(bad, i), 0xFFFDu);
  EXPECT_EQ(FontAtlas::nextCodepoint(bad, i), 0xFFFDu);
  EXPECT_EQ(i, bad.size());
  std::string euro = "\xe2\x82\xac";
  i = 0;
  EXPECT_EQ(FontAtlas::nextCodepoint(euro, i), 0x20ACu);
}

}  // namespace
}  // namespace tw::test
