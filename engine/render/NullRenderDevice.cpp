// The drawing device of headless runs: draws nothing.
#include "engine/render/RenderFrame.h"

namespace tw {
namespace {

class NullRenderDevice : public RenderDevice {
 public:
  const char* name() const override { return "none"; }
  void draw(const RenderFrame&) override {}
  // False tells the caller that there are no pixels; the vector is left as it was.
  bool readPixels(int, int, std::vector<uint8_t>&) override { return false; }
};

}  // namespace

std::unique_ptr<RenderDevice> makeNullRenderDevice() {
  return std::make_unique<NullRenderDevice>();
}

// A view counts one, plus one for each particle run or tint in use: 10 batches, 2 UI batches and a
// view with only alpha particles make 14.
int RenderFrame::drawCalls() const {
  int n = static_cast<int>(batches.size() + uiBatches.size());
  for (const ViewPass& v : views) {
    n += 1 + (v.particlesAlpha.count > 0) + (v.particlesAdditive.count > 0) + (v.tint.a > 0);
  }
  return n;
}

}  // namespace tw
