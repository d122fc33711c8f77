#include "engine/render/AutoQuality.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace tw {

DrawQuality AutoQuality::level(int i) {
  switch (std::clamp(i, 0, kLevels - 1)) {
    case 0:
      return {2048, 4, true};
    case 1:
      return {2048, 0, true};
    case 2:
      return {1024, 0, true};
    case 3:
      return {0, 0, true};
    default:
      return {0, 0, false};
  }
}

DrawQuality AutoQuality::named(std::string_view name) {
  if (name == "low") return {0, 0, true};
  if (name == "medium") return {1024, 4, true};
  return level(0);
}

bool AutoQuality::isSoftwareRasteriser(std::string_view renderer) {
  std::string r(renderer);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* soft : {"llvmpipe", "softpipe", "swiftshader", "software rasterizer", "swrast"})
    if (r.find(soft) != std::string::npos) return true;
  return false;
}

AutoQuality::AutoQuality(std::string_view renderer, double frameBudget) : budget_(frameBudget) {
  level_ = isSoftwareRasteriser(renderer) ? kLevels - 1 : 0;
  quality_ = level(level_);
  restart(true);
}

void AutoQuality::restart(bool warm) {
  if (warm) warm_ = kWarmFrames;
  windowTime_ = 0;
  windowFrames_ = 0;
}

bool AutoQuality::frame(double seconds, bool drewScene) {
  if (settled_ || !drewScene || !(seconds >= 0)) return false;
  if (warm_ > 0) {
    --warm_;
    return false;
  }
  windowTime_ += seconds;
  ++windowFrames_;
  if (windowTime_ < kWindowSeconds) return false;
  lastMean_ = windowTime_ / windowFrames_;
  const bool fits = lastMean_ <= budget_ * kSlack;
  restart(!fits);
  if (fits) {
    if (++held_ >= kHeldToSettle) settled_ = true;
    return false;
  }
  held_ = 0;
  if (level_ == kLevels - 1) {
    // Nothing left to give up: the device is slower than the cheapest frame.
    settled_ = true;
    return false;
  }
  quality_ = level(++level_);
  return true;
}

}  // namespace tw
