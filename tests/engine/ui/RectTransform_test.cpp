// Layout: anchors, pivots and sizes against the parent's rectangle, and
// canvases that keep their elements on their anchors when the screen changes.
#include <gtest/gtest.h>

#include "engine/ui/RectTransform.h"
#include "tests/engine/ui/UiFixture.h"

namespace tw::test {
namespace {

// Places elements under a canvas and compares their world corners with pixel positions worked out
// by hand, with y growing upwards. Unless a test says otherwise the screen is 1280 x 720 and an
// element is anchored at its parent's centre, which puts it at (640, 360) on the canvas. Some
// tests then change the screen, the canvas scale, the parent or the layout data and read the
// corners again, running frames() first where the canvas itself must lay out anew.
class RectTransformTest : public UiFixture {
 protected:
  // Screen-space bounds from the world corners.
  static UiRect bounds(GameObject* o) {
    // Corner 0 is the lower left and corner 2 the upper right, so their difference is the size as
    // long as the element is not rotated.
    Vec3 c[4];
    o->getComponent<RectTransform>()->worldCorners(c);
    return {{c[0].x, c[0].y}, {c[2].x - c[0].x, c[2].y - c[0].y}};
  }
};

struct LayoutCase {
  const char* name;
  Vec2 anchorMin, anchorMax, pivot, sizeDelta, anchoredPosition;
  UiRect expected;  // on a 1280 x 720 screen
};

class RectLayoutTest : public RectTransformTest,
                       public ::testing::WithParamInterface<LayoutCase> {};

// The size is the anchor span times the parent's size plus sizeDelta, and the pivot lies at
// anchoredPosition from the anchors. Stretched gives 1280 - 40 = 1240 by 720 - 20 = 700, centred,
// so it starts at (20, 10).
TEST_P(RectLayoutTest, RectangleOnScreen) {
  const LayoutCase& c = GetParam();
  GameObject* o = makeElement("E", makeCanvas(), {});
  auto* rt = o->getComponent<RectTransform>();
  rt->setAnchors(c.anchorMin, c.anchorMax);
  rt->setPivot(c.pivot);
  rt->setSizeDelta(c.sizeDelta);
  rt->setAnchoredPosition(c.anchoredPosition);
  UiRect r = bounds(o);
  EXPECT_NEAR(r.min.x, c.expected.min.x, 1e-3);
  EXPECT_NEAR(r.min.y, c.expected.min.y, 1e-3);
  EXPECT_NEAR(r.size.x, c.expected.size.x, 1e-3);
  EXPECT_NEAR(r.size.y, c.expected.size.y, 1e-3);
  // The position must read back as it was set, untouched by the anchors and pivot set before it.
  EXPECT_NEAR(rt->anchoredPosition().x, c.anchoredPosition.x, 1e-3);
  EXPECT_NEAR(rt->anchoredPosition().y, c.anchoredPosition.y, 1e-3);
}

// RightPivot hangs by its right edge: 1280 - 30 - 100 = 1150. TopLeftCorner hangs by its top: 720
// - 10 - 80 = 630.
INSTANTIATE_TEST_SUITE_P(
    Cases, RectLayoutTest,
    ::testing::Values(
        LayoutCase{"Centred",
                   {0.5f, 0.5f},
                   {0.5f, 0.5f},
                   {0.5f, 0.5f},
                   {100, 50},
                   {0, 0},
                   {{590, 335}, {100, 50}}},
        LayoutCase{
            "TopLeftCorner", {0, 1}, {0, 1}, {0, 1}, {200, 80}, {20, -10}, {{20, 630}, {200, 80}}},
        LayoutCase{
            "Stretched", {0, 0}, {1, 1}, {0.5f, 0.5f}, {-40, -20}, {0, 0}, {{20, 10}, {1240, 700}}},
        LayoutCase{"BottomBar", {0, 0}, {1, 0}, {0.5f, 0}, {0, 60}, {0, 5}, {{0, 5}, {1280, 60}}},
        LayoutCase{"RightPivot",
                   {1, 0.5f},
                   {1, 0.5f},
                   {1, 0.5f},
                   {100, 100},
                   {-30, 0},
                   {{1150, 310}, {100, 100}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RectTransformTest, ElementsKeepTheirAnchorsWhenTheScreenChanges) {
  GameObject* canvas = makeCanvas();
  GameObject* corner = makeElement("Fire", canvas, {120, 120});
  auto* rt = corner->getComponent<RectTransform>();
  // Both anchors on the lower right corner, so the offset of (-100, 100) is measured from there on
  // any screen size.
  rt->setAnchors({1, 0}, {1, 0});
  rt->setAnchoredPosition({-100, 100});
  GameObject* bar = makeElement("Bar", canvas, {0, 40});
  // Stretched along the top edge: the width follows the screen, while the height stays at 40.
  bar->getComponent<RectTransform>()->setAnchors({0, 1}, {1, 1});
  GameObject* icon = makeElement("Icon", bar, {20, 20});  // at the bar's centre

  Screen::setSize(1920, 1080);
  frames();  // the canvas lays itself out again
  // 1920 - 100.
  EXPECT_NEAR(corner->transform().position().x, 1820, 1e-3);
  EXPECT_NEAR(corner->transform().position().y, 100, 1e-3);
  EXPECT_NEAR(bounds(bar).size.x, 1920, 1e-3);
  // The bar is centred on the top edge, so half of its 40 lies below it: 1080 - 20.
  EXPECT_NEAR(bounds(bar).min.y, 1060, 1e-3);
  // Two levels down: the icon moves because its parent was laid out again, to the middle of the
  // wider bar.
  EXPECT_NEAR(icon->transform().position().x, 960, 1e-3);
  EXPECT_NEAR(icon->transform().position().y, 1080, 1e-3);
}

TEST_F(RectTransformTest, ReferenceResolutionScalesTheCanvas) {
  GameObject* canvasObj = makeCanvas();
  auto* canvas = canvasObj->getComponent<Canvas>();
  canvas->referenceResolution = {640, 360};
  canvas->matchWidthOrHeight = 0.5f;
  // Size and offset are in canvas units, not pixels, so both are doubled on screen: 200 wide,
  // centred at 640 + 50 * 2 = 740.
  GameObject* box = makeElement("Box", canvasObj, {100, 100}, {50, 0});
  frames();
  // 1280 x 720 is twice the reference both ways: 2 pixels per unit.
  EXPECT_FLOAT_EQ(canvas->effectiveScale(), 2);
  EXPECT_NEAR(bounds(box).size.x, 200, 1e-3);
  EXPECT_NEAR(box->transform().position().x, 740, 1e-3);
  // A wider screen at the same height: the log-space blend of 4 and 2.
  Screen::setSize(2560, 720);
  frames();
  // The width asks for 2560 / 640 = 4 and the height for 720 / 360 = 2. Halfway in log space is
  // the square root of 8, about 2.83, where a plain average would give 3.
  EXPECT_NEAR(canvas->effectiveScale(), 2.8284271f, 1e-4);
}

TEST_F(RectTransformTest, AnExpandedCanvasTurnsItsReferenceWithTheScreen) {
  GameObject* canvasObj = makeCanvas();
  auto* canvas = canvasObj->getComponent<Canvas>();
  canvas->referenceResolution = {1280, 720};
  canvas->expandTurned = true;
  struct Case {
    int w, h;
    float units_w, units_h;  // the canvas in its own units
  };
  for (Case c : {Case{1280, 720, 1280, 720}, Case{720, 1280, 720, 1280}, Case{405, 720, 720, 1280},
                 Case{720, 1560, 720, 1560}, Case{1560, 720, 1560, 720},
                 Case{1080, 2340, 720, 1560}, Case{800, 800, 1280, 1280}}) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    Screen::setSize(c.w, c.h);
    frames();
    // Never narrower nor lower than the reference turned to the screen.
    EXPECT_NEAR(static_cast<float>(c.w) / canvas->effectiveScale(), c.units_w, 1e-2);
    EXPECT_NEAR(static_cast<float>(c.h) / canvas->effectiveScale(), c.units_h, 1e-2);
  }
}

TEST_F(RectTransformTest, PuttingAnElementAtAScreenPointMovesItThere) {
  GameObject* canvas = makeCanvas();
  GameObject* cross = makeElement("crossHair", canvas, {32, 32});
  // Written as a world position, so the anchored position has to be worked back from it, relative
  // to the centre anchor.
  cross->transform().setPosition({100, 600, 0});
  auto* rt = cross->getComponent<RectTransform>();
  EXPECT_NEAR(rt->anchoredPosition().x, 100 - 640, 1e-3);
  EXPECT_NEAR(rt->anchoredPosition().y, 600 - 360, 1e-3);
  // The element reaches 16 to each side of (100, 600). The first point is 10 away on both axes,
  // the second 20 away in x.
  EXPECT_TRUE(rt->containsWorldPoint({110, 590}));
  EXPECT_FALSE(rt->containsWorldPoint({120, 600}));
}

TEST_F(RectTransformTest, RotatedElementHitTest) {
  GameObject* o = makeElement("Needle", makeCanvas(), {200, 20});
  o->transform().setLocalEulerAngles({0, 0, 90});  // now tall and thin
  auto* rt = o->getComponent<RectTransform>();
  // Turned, it covers x 630 to 650 and y 260 to 460. The first point would miss the unturned
  // shape, and the second, at x 730, would hit it.
  EXPECT_TRUE(rt->containsWorldPoint({640, 450}));
  EXPECT_FALSE(rt->containsWorldPoint({730, 360}));
}

// Corners are kept while nothing changes: a moved or scaled parent, a new
// parent and a size written as data each put the corners where they now are.
TEST_F(RectTransformTest, CornersFollowWhateverChanged) {
  GameObject* canvas = makeCanvas();
  GameObject* panel = makeElement("Panel", canvas, {400, 200});
  GameObject* other = makeElement("Other", canvas, {100, 100}, {-300, 0});
  GameObject* icon = makeElement("Icon", panel, {20, 20});
  // This first read fills the kept corners (640 - 10), so each check below fails if a change does
  // not renew them.
  EXPECT_NEAR(bounds(icon).min.x, 630, 1e-3);
  panel->transform().setLocalPosition({100, 0, 0});  // 740 on screen
  EXPECT_NEAR(bounds(icon).min.x, 730, 1e-3) << "moved with its parent";
  panel->transform().setLocalScale({2, 2, 1});
  EXPECT_NEAR(bounds(icon).size.x, 40, 1e-3) << "scaled with its parent";
  // The icon is still centred at 740 but is now 40 wide: 740 - 20.
  EXPECT_NEAR(bounds(icon).min.x, 720, 1e-3);
  // With false the local values are kept, not the place on screen, so the icon jumps to the centre
  // of Other and loses the doubled scale.
  icon->transform().setParent(&other->transform(), false);  // 340 on screen
  EXPECT_NEAR(bounds(icon).min.x, 330, 1e-3) << "under its new parent";
  EXPECT_NEAR(bounds(icon).size.x, 20, 1e-3);
  auto* rt = icon->getComponent<RectTransform>();
  // Changes just the width, through the call that takes the layout as one set of data. Around 340
  // the left edge moves to 340 - 30 = 310.
  rt->setLayoutData(rt->anchorMin(), rt->anchorMax(), rt->pivot(), {60, 20});
  EXPECT_NEAR(bounds(icon).size.x, 60, 1e-3) << "a size written as data";
  EXPECT_NEAR(bounds(icon).min.x, 310, 1e-3);
}

TEST_F(RectTransformTest, SceneDataPlacesElementsOnTheCanvas) {
  loadScene(R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Score", "components": [{"type": "RectTransform", "fields": {
      "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1], "sizeDelta": [300, 50],
      "anchoredPosition": [10, -10]}}]}]}]})");
  GameObject* score = engine_->findByPath("Canvas/Score");
  ASSERT_NE(score, nullptr);
  UiRect r = bounds(score);
  EXPECT_NEAR(r.min.x, 10, 1e-3);
  // The top edge hangs 10 below the top of the screen: 720 - 10.
  EXPECT_NEAR(r.max().y, 710, 1e-3);
}

}  // namespace
}  // namespace tw::test
