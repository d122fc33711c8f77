// Pointer events: delivery to the nearest handler, whole taps and drags by
// target, picking by screen point, and device pointers with a drag threshold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/render/Texture.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/Slider.h"
#include "engine/ui/UiEventSystem.h"
#include "tests/engine/ui/UiFixture.h"

namespace tw::test {
namespace {

class UiEventsTest : public UiFixture {};

TEST_F(UiEventsTest, DragReachesTheNearestHandlerWithItsDelta) {
  GameObject* canvas = makeCanvas();
  GameObject* area = makeElement("TouchArea", canvas, {400, 300});
  GameObject* inner = makeElement("Label", area, {50, 20});
  auto* probe = area->addComponent<PointerProbe>();
  // The drag aimed at the child goes up to the handler on its parent.
  ASSERT_TRUE(UiEvents::drag(*inner, {0, -100}, 4));
  EXPECT_EQ(probe->events, (std::vector<std::string>{"down", "begin", "drag", "drag", "drag",
                                                     "drag", "end", "up"}));
  EXPECT_FLOAT_EQ(probe->dragged.x, 0);
  EXPECT_FLOAT_EQ(probe->dragged.y, -100);
}

TEST_F(UiEventsTest, DragDeltasAddUpOverUnevenSteps) {
  GameObject* area = makeElement("TouchArea", makeCanvas(), {400, 300});
  auto* probe = area->addComponent<PointerProbe>();
  ASSERT_TRUE(UiEvents::drag(*area, {10, 0}, {100, 33}, 7));
  EXPECT_NEAR(probe->dragged.x, 100, 1e-3);
  EXPECT_NEAR(probe->dragged.y, 33, 1e-3);
}

struct RefusedCase {
  const char* name;
  bool objectActive, componentEnabled;
};

class UiEventsRefusedTest : public UiEventsTest,
                            public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(UiEventsRefusedTest, InactiveObjectsAndDisabledHandlersTakeNothing) {
  GameObject* area = makeElement("TouchArea", makeCanvas(), {400, 300});
  auto* probe = area->addComponent<PointerProbe>();
  area->setActive(GetParam().objectActive);
  probe->setEnabled(GetParam().componentEnabled);
  EXPECT_FALSE(UiEvents::drag(*area, {30, 0}, 3));
  EXPECT_FALSE(UiEvents::tap(*area));
  EXPECT_TRUE(probe->events.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, UiEventsRefusedTest,
                         ::testing::Values(RefusedCase{"Hidden", false, true},
                                           RefusedCase{"Disabled", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiEventsTest, TapIsDownUpClick) {
  GameObject* b = makeElement("Button", makeCanvas(), {100, 40});
  auto* probe = b->addComponent<PointerProbe>();
  EXPECT_TRUE(UiEvents::tap(*b));
  EXPECT_EQ(probe->events, (std::vector<std::string>{"down", "up", "click"}));
}

TEST_F(UiEventsTest, PickFindsTheTopmostTarget) {
  GameObject* low = makeCanvas("Low");
  GameObject* high = makeCanvas("High");
  high->getComponent<Canvas>()->sortingOrder = 5;
  GameObject* back = makeElement("Back", low, {1280, 720});
  GameObject* left = makeElement("Left", high, {200, 200}, {-300, 0});
  GameObject* over = makeElement("Over", left, {50, 50});
  GameObject* deaf = makeElement("Deaf", left, {200, 200});
  deaf->getComponent<Image>()->raycastTarget = false;
  struct Case {
    Vec2 at;
    GameObject* expected;
  } cases[] = {
      {{640, 360}, back},  // only the full-screen back
      {{340, 360}, over},  // the centre of Left, covered by its child Over
      {{250, 300}, left},  // in Left, outside Over; Deaf takes no pointers
      {{-5, 10}, nullptr},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UiEvents::pick(c.at), c.expected) << c.at.x << "," << c.at.y;
  over->setActive(false);
  EXPECT_EQ(UiEvents::pick({340, 360}), left);
  high->getComponent<Canvas>()->sortingOrder = -1;
  EXPECT_EQ(UiEvents::pick({340, 360}), back);
}

TEST_F(UiEventsTest, ARoundSpriteTakesPointersOnItsDiscOnly) {
  // A 200 x 200 button at the screen's centre with a disc sprite (opaque
  // inside radius 32 of 64 pixels, a soft edge, clear corners) over a
  // full-screen back.
  std::vector<uint8_t> rgba(64 * 64 * 4, 255);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      float r = std::hypot(static_cast<float>(x) + 0.5f - 32, static_cast<float>(y) + 0.5f - 32);
      rgba[static_cast<size_t>(y * 64 + x) * 4 + 3] =
          static_cast<uint8_t>(std::clamp(32 - r, 0.0f, 1.0f) * 255);
    }
  auto disc = std::make_shared<TexturedSprite>(
      "Disc", std::make_shared<Texture>("Disc", 64, 64, std::move(rgba)));
  GameObject* canvas = makeCanvas();
  GameObject* back = makeElement("Back", canvas, {1280, 720});
  GameObject* button = makeElement("Button", canvas, {200, 200});
  auto* img = button->getComponent<Image>();
  img->sprite = AssetRef<Sprite>(disc);
  struct Case {
    Vec2 at;
    GameObject* round;   // with the alpha threshold
    GameObject* square;  // without
  } cases[] = {
      {{640, 360}, button, button},  // the centre
      {{735, 360}, button, button},  // just inside the rim
      {{560, 280}, back, button},    // the corner of the rectangle, off the disc
      {{735, 455}, back, button},   {{760, 360}, back, back},  // outside the rectangle
  };
  for (float threshold : {0.5f, 0.0f}) {
    img->hitAlphaThreshold = threshold;
    for (const Case& c : cases)
      EXPECT_EQ(UiEvents::pick(c.at), threshold > 0 ? c.round : c.square)
          << c.at.x << "," << c.at.y << " threshold " << threshold;
  }
  // A sprite without pixels keeps the whole rectangle.
  img->hitAlphaThreshold = 0.5f;
  img->sprite = AssetRef<Sprite>(std::make_shared<Sprite>("Plain"));
  EXPECT_EQ(UiEvents::pick({560, 280}), button);
}

TEST_F(UiEventsTest, DevicePointerDragsPastTheThresholdAndClicksOtherwise) {
  GameObject* canvas = makeCanvas();
  GameObject* area = makeElement("TouchArea", canvas, {400, 300});
  auto* probe = area->addComponent<PointerProbe>();
  auto& sys = engine_->system<UiEventSystem>();
  sys.dragThreshold = 10;

  // Small moves stay a tap.
  sys.pointerDown(0, {640, 360});
  sys.pointerMove(0, {644, 363});
  sys.pointerUp(0, {644, 363});
  EXPECT_EQ(probe->events, (std::vector<std::string>{"down", "up", "click"}));
  probe->events.clear();

  // Past the threshold it is a drag; coming up on the element it went down
  // on still clicks it.
  sys.pointerDown(1, {640, 360});
  sys.pointerMove(1, {646, 360});
  sys.pointerMove(1, {660, 360});
  sys.pointerMove(1, {700, 350});
  sys.pointerUp(1, {700, 350});
  EXPECT_EQ(probe->events,
            (std::vector<std::string>{"down", "begin", "drag", "drag", "up", "click", "end"}));
  // The first drag event carries the move that crossed the threshold only.
  EXPECT_FLOAT_EQ(probe->dragged.x, 54);
  EXPECT_FLOAT_EQ(probe->dragged.y, -10);
  EXPECT_FALSE(sys.isPointerDown(1));

  // Coming up outside the element ends the press without a click.
  probe->events.clear();
  sys.pointerDown(2, {640, 360});
  sys.pointerUp(2, {10, 10});
  EXPECT_EQ(probe->events, (std::vector<std::string>{"down", "up"}));
}

TEST_F(UiEventsTest, DevicePointerTapsAButton) {
  GameObject* b = makeElement("Play", makeCanvas(), {160, 40}, {0, -200});
  int runs = 0;
  b->addComponent<Button>()->onClick.addListener([&] { ++runs; });
  auto& sys = engine_->system<UiEventSystem>();
  sys.pointerDown(0, {640, 160});
  EXPECT_TRUE(b->getComponent<Button>()->isPressed());
  sys.pointerUp(0, {650, 165});
  EXPECT_FALSE(b->getComponent<Button>()->isPressed());
  EXPECT_EQ(runs, 1);
  sys.pointerDown(0, {640, 360});  // misses it
  sys.pointerUp(0, {640, 360});
  EXPECT_EQ(runs, 1);
}

TEST_F(UiEventsTest, SliderFollowsThePointer) {
  GameObject* bar = makeElement("Bar", makeCanvas(), {200, 20});
  auto* s = bar->addComponent<Slider>();
  s->setMaxValue(10);
  std::vector<float> heard;
  s->onValueChanged.addListener([&](float v) { heard.push_back(v); });
  // The bar spans x 540 to 740.
  ASSERT_TRUE(UiEvents::drag(*bar, {590, 360}, {100, 0}, 2));
  EXPECT_EQ(heard, (std::vector<float>{2.5f, 5, 7.5f}));
  s->interactable = false;
  UiEvents::drag(*bar, {560, 360}, {0, 0}, 1);
  EXPECT_FLOAT_EQ(s->value(), 7.5f);
}

TEST_F(UiEventsTest, EventTriggerForwardsToSceneWiredHandlers) {
  loadScene(R"({"objects": [
    {"name": "Rig", "id": "rig", "components": [{"type": "PointerProbe"}, {"type": "UiProbe"}]},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "TouchPannal", "components": [
        {"type": "RectTransform", "fields": {"sizeDelta": [600, 400]}},
        {"type": "Image"},
        {"type": "EventTrigger", "fields": {
          "drag": [{"target": {"ref": "rig"}, "component": "PointerProbe"}],
          "pointerDown": [{"target": {"ref": "rig"}, "component": "UiProbe",
                           "operation": "Hit"}]}}]}]}]})");
  GameObject* pannal = engine_->findByPath("Canvas/TouchPannal");
  auto* rig = engine_->findFirst<PointerProbe>();
  rig->setEnabled(false);  // wired calls reach disabled components
  ASSERT_TRUE(UiEvents::drag(*pannal, {-40, 25}, 2));
  EXPECT_EQ(rig->events, (std::vector<std::string>{"drag", "drag"}));
  EXPECT_FLOAT_EQ(rig->dragged.x, -40);
  EXPECT_FLOAT_EQ(rig->dragged.y, 25);
  EXPECT_EQ(rig->gameObject().getComponent<UiProbe>()->hits, 1);
}

TEST_F(UiEventsTest, EventTriggerToANonHandlerLogsOnce) {
  loadScene(R"({"objects": [
    {"name": "Rig", "id": "rig", "components": [{"type": "UiProbe"}]},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Area", "components": [{"type": "EventTrigger", "fields": {
          "drag": [{"target": {"ref": "rig"}, "component": "UiProbe"}]}}]}]}]})");
  log_.clear();
  UiEvents::drag(*engine_->findByPath("Canvas/Area"), {5, 0}, 1);
  EXPECT_EQ(log_.count(LogLevel::Error), 1);
  EXPECT_TRUE(log_.contains("UiProbe on Rig is not a DragHandler"));
}

}  // namespace
}  // namespace tw::test
