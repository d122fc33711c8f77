// Slider values: clamping to the range, rounding of whole numbers, change
// listeners that hear changes only, and the fill and handle that follow.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/ui/Slider.h"
#include "tests/engine/ui/UiFixture.h"

namespace tw::test {
namespace {

// Sets up sliders and checks the value they settle on, and which of those changes their listeners
// hear. A value is rounded if whole numbers are on and kept inside the range, and listeners are
// called when the result differs from the old one. The same rule is tried through the setters, a
// changed range and a reflection write, while a spawned copy must take over its value silently.
// The last test follows the value on to the fill and the handle.
class SliderTest : public UiFixture {
 protected:
  Slider* make(float min, float max, bool whole) {
    GameObject* o = makeElement("Slider", makeCanvas(), {200, 20});
    auto* s = o->addComponent<Slider>();
    s->setMinValue(min);
    s->setMaxValue(max);
    s->setWholeNumbers(whole);
    return s;
  }
};

struct ClampCase {
  float min, max;
  bool whole;
  float input, expected;
};

class SliderClampTest : public SliderTest, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(SliderClampTest, ValueIsClampedAndRounded) {
  const ClampCase& c = GetParam();
  Slider* s = make(c.min, c.max, c.whole);
  s->setValue(c.input);
  EXPECT_FLOAT_EQ(s->value(), c.expected);
}

// Halves round to the even neighbour: 10.5 gives 10, 11.5 gives 12 and -10.5 gives -10. The bounds
// have the last word, so 0.5 in the range 0.2 to 0.8 rounds to 0 and comes back up to 0.2.
INSTANTIATE_TEST_SUITE_P(
    Cases, SliderClampTest,
    ::testing::Values(ClampCase{0, 1, false, 0.25f, 0.25f}, ClampCase{0, 1, false, 2, 1},
                      ClampCase{0, 1, false, -3, 0}, ClampCase{10, 20, false, 0, 10},
                      ClampCase{0, 100, true, 10.5f, 10}, ClampCase{0, 100, true, 11.5f, 12},
                      ClampCase{-20, 20, true, -10.5f, -10}, ClampCase{0, 100, true, 10.4f, 10},
                      ClampCase{0, 100, true, 150.5f, 100}, ClampCase{-100, 0, false, -250, -100},
                      // No whole number inside the range: the value stays on a bound.
                      ClampCase{0.2f, 0.8f, true, 0.5f, 0.2f},
                      ClampCase{0, 1, false, std::numeric_limits<float>::infinity(), 1}));

TEST_F(SliderTest, ListenersHearOnlyChanges) {
  Slider* s = make(0, 1, false);
  std::vector<float> heard;
  s->onValueChanged.addListener([&](float v) { heard.push_back(v); });
  s->setValue(0.5f);
  s->setValue(0.5f);
  s->setValue(3);  // clamps to 1
  s->setValue(7);  // still 1
  // Not a number is ignored: the value stays at 1 and nobody is called.
  s->setValue(std::nanf(""));
  s->setValueWithoutNotify(0.2f);
  // The silent write already put the value at 0.2, so this is no change and is not heard.
  s->setValue(0.2f);
  EXPECT_EQ(heard, (std::vector<float>{0.5f, 1}));
  EXPECT_FLOAT_EQ(s->value(), 0.2f);
}

TEST_F(SliderTest, NarrowingTheRangeReclampsAndNotifies) {
  Slider* s = make(0, 10, false);
  s->setValue(8);
  // Listening starts after the value is set to 8, so the first entry comes from the narrowed
  // range.
  std::vector<float> heard;
  s->onValueChanged.addListener([&](float v) { heard.push_back(v); });
  // Pulls the value from 8 down to 5, which counts as a change like any other.
  s->setMaxValue(5);
  s->setMinValue(-5);  // the value is inside: no call
  s->setValue(2.5f);
  s->setWholeNumbers(true);  // 2.5 rounds to 2
  EXPECT_EQ(heard, (std::vector<float>{5, 2.5f, 2}));
}

TEST_F(SliderTest, ReflectionWriteClampsAndNotifies) {
  Slider* s = make(0, 1, false);
  int calls = 0;
  s->onValueChanged.addListener([&](float) { ++calls; });
  const FieldInfo* f = s->type()->findField("value");
  ASSERT_NE(f, nullptr);
  // The setter takes a resolver for references in the data. A plain number needs none, so this one
  // refuses every request, and a write that asked for an object or asset would fail with its
  // message.
  struct NoRefs : RefResolver {
    GameObject* object(const json&, std::string& e) override { return e = "no refs", nullptr; }
    GameObject* templ(const json&, std::string& e) override { return e = "no refs", nullptr; }
    std::shared_ptr<Asset> asset(std::string_view, const json&, std::string& e) override {
      return e = "no refs", nullptr;
    }
  } refs;
  std::string err;
  ASSERT_TRUE(f->set(s, json(4.0), refs, err)) << err;
  // The 4 is clamped to the maximum of 1, so reflection cannot get past the range.
  EXPECT_FLOAT_EQ(s->value(), 1);
  EXPECT_EQ(f->get(s), json(1.0f));
  // The same write again is accepted but changes nothing, which is why the count below stays at 1.
  ASSERT_TRUE(f->set(s, json(4.0), refs, err));
  EXPECT_EQ(calls, 1);
}

TEST_F(SliderTest, SpawnedCopyKeepsItsValueWithoutCallingListeners) {
  GameObject* probeObj = engine_->createObject("Probe");
  auto* probe = probeObj->addComponent<UiProbe>();
  Slider* s = make(10, 20, true);
  s->setValue(15);
  PersistentCall call;
  call.target = probeObj;
  call.component = "UiProbe";
  call.operation = "Value";
  // Added after the value was set to 15, so whatever the probe hears before the next setValue
  // would come from spawning.
  s->onValueChanged.calls.push_back(call);
  GameObject* copy =
      engine_->spawn(&s->gameObject(), &s->transform().parent()->gameObject().transform());
  auto* cs = copy->getComponent<Slider>();
  EXPECT_FLOAT_EQ(cs->value(), 15);
  EXPECT_FLOAT_EQ(cs->minValue(), 10);
  EXPECT_TRUE(cs->wholeNumbers());
  EXPECT_TRUE(probe->values.empty());
  // The probe is outside the copied slider, so the copy's call still reaches it. It hears 18, as
  // 18.5 rounds to the even number.
  cs->setValue(18.5f);
  EXPECT_EQ(probe->values, (std::vector<float>{18}));
}

TEST_F(SliderTest, FillAndHandleFollowTheValue) {
  GameObject* canvas = makeCanvas();
  GameObject* bar = makeElement("Bar", canvas, {200, 20});
  GameObject* fill = makeElement("Fill", bar, {0, 0});
  GameObject* handle = makeElement("Handle", bar, {20, 20});
  auto* s = bar->addComponent<Slider>();
  s->fillRect = fill->getComponent<RectTransform>();
  s->handleRect = handle->getComponent<RectTransform>();
  // The minimum is left at 0, so a value of 1 out of 4 is a quarter of the way.
  s->setMaxValue(4);
  s->setValue(1);
  // The fill spans a quarter of the bar from the left; the handle sits there.
  Vec3 corners[4];
  fill->getComponent<RectTransform>()->worldCorners(corners);
  // The bar is 200 wide around 640, so it runs from 540 to 740, and a quarter of it ends at 540 +
  // 50 = 590.
  EXPECT_NEAR(corners[0].x, 540, 1e-3);
  EXPECT_NEAR(corners[2].x, 590, 1e-3);
  EXPECT_NEAR(handle->transform().position().x, 590, 1e-3);

  // A filled image takes the value as its fill amount instead.
  fill->getComponent<Image>()->imageType = Image::Type::Filled;
  s->direction = Slider::Direction::RightToLeft;
  s->setValue(3);
  EXPECT_FLOAT_EQ(fill->getComponent<Image>()->fillAmount(), 0.75f);
  // Three quarters from the right end is 740 - 150 = 590, the same place as one quarter from the
  // left.
  EXPECT_NEAR(handle->transform().position().x, 590, 1e-3);
}

}  // namespace
}  // namespace tw::test
