// A loading bar moved every frame (a slider with its fill and handle, a
// filled image, listeners of both kinds) allocates nothing on the heap once
// it has run.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/ui/Slider.h"
#include "tests/engine/ui/UiFixture.h"

namespace {
std::atomic<long> gNews{0};
void* counted(std::size_t n) noexcept {
  gNews.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n ? n : 1);
}
void* countedOrThrow(std::size_t n) {
  if (void* p = counted(n)) return p;
  throw std::bad_alloc();
}
}  // namespace

// The whole family, so that every allocation and release pairs up.
void* operator new(std::size_t n) {
  return countedOrThrow(n);
}
void* operator new[](std::size_t n) {
  return countedOrThrow(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return counted(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return counted(n);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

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
  long before = gNews.load();
  for (int i = 1; i < 500; ++i) step(i);
  long allocations = gNews.load() - before;
  EXPECT_EQ(allocations, 0);
  EXPECT_GT(probe->hits, 400);
  EXPECT_FLOAT_EQ(last, 0.99f);
}

}  // namespace
}  // namespace tw::test
