// A loading bar moved every frame (a slider with its fill and handle, a
// filled image, listeners of both kinds) allocates nothing on the heap once
// it has run.
#include <gtest/gtest.h>

#include "engine/ui/Slider.h"
#include "support/heap/HeapCounter.h"
#include "tests/engine/ui/UiFixture.h"

namespace tw::test {
namespace {

class UiAllocationsTest : public UiFixture {};

TEST_F(UiAllocationsTest, ProgressBarFramesDoNotAllocate) {
  GameObject* canvas = makeCanvas();
  GameObject* bar = makeElement("Bar", canvas, {400, 30});
  GameObject* fill = makeElement("Fill", bar, {0, 0});
  GameObject* handle = makeElement("Handle", bar, {20, 30});
  makeElement("Glow", fill, {10, 10});  // something below the fill to keep in place
  auto* s = bar->addComponent<Slider>();
  s->fillRect = fill->getComponent<RectTransform>();
  s->handleRect = handle->getComponent<RectTransform>();
  GameObject* probeObj = engine_->createObject("Probe");
  auto* probe = probeObj->addComponent<UiProbe>();
  PersistentCall call;
  call.target = probeObj;
  call.component = "UiProbe";
  call.operation = "Hit";
  s->onValueChanged.calls.push_back(call);
  float last = 0;
  s->onValueChanged.addListener([&last](float v) { last = v; });
  auto* img = makeElement("Ring", canvas, {50, 50})->getComponent<Image>();
  img->imageType = Image::Type::Filled;

  auto step = [&](int i) {
    s->setValue(static_cast<float>(i % 100) / 100.0f);
    img->setFillAmount(static_cast<float>(i % 50) / 50.0f);
  };
  for (int i = 1; i < 20; ++i) step(i);
  frames(2);
  if (!canCountAllocations()) GTEST_SKIP() << "allocations are counted in the plain build";
  startCountingAllocations();
  for (int i = 1; i < 500; ++i) step(i);
  long allocations = stopCountingAllocations();
  EXPECT_EQ(allocations, 0);
  EXPECT_GT(probe->hits, 400);
  EXPECT_FLOAT_EQ(last, 0.99f);
}

}  // namespace
}  // namespace tw::test
