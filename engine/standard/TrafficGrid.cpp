#include "engine/standard/TrafficGrid.h"

#include <algorithm>
#include <cmath>

namespace tw {

namespace {
// Cells no smaller than this (a reach of nothing still sorts the cars), and
// cell numbers within ±2^40 so that far-off places stay in range.
constexpr float kSmallestCell = 1.0f;
constexpr double kFarthestCell = 1099511627776.0;
}  // namespace

void TrafficGrid::reset(int n, float reach) {
  count_ = std::max(n, 0);
  reach_ = std::isfinite(reach) ? std::max(reach, 0.0f) : 0.0f;
  cell_ = std::max(reach_, kSmallestCell);
  size_t buckets = 16;
  while (buckets < 2 * static_cast<size_t>(count_)) buckets *= 2;
  head_.assign(buckets, -1);
  const auto cars = static_cast<size_t>(count_);
  next_.assign(cars, -1);
  prev_.assign(cars, -1);
  cellX_.assign(cars, kNowhere);
  cellZ_.assign(cars, kNowhere);
}

int64_t TrafficGrid::cellOf(float v) const {
  double c = std::floor(static_cast<double>(v) / static_cast<double>(cell_));
  if (std::isnan(c)) return kNowhere;
  return static_cast<int64_t>(std::clamp(c, -kFarthestCell, kFarthestCell));
}

size_t TrafficGrid::bucket(int64_t x, int64_t z) const {
  auto h = static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^
           static_cast<uint64_t>(z) * 0xC2B2AE3D27D4EB4Full;
  return static_cast<size_t>(h >> 20) & (head_.size() - 1);
}

void TrafficGrid::place(int i, Vec3 p) {
  const auto k = static_cast<size_t>(i);
  if (!std::isfinite(p.x) || !std::isfinite(p.z)) return;
  cellX_[k] = cellOf(p.x);
  cellZ_[k] = cellOf(p.z);
  int& h = head_[bucket(cellX_[k], cellZ_[k])];
  next_[k] = h;
  prev_[k] = -1;
  if (h >= 0) prev_[static_cast<size_t>(h)] = i;
  h = i;
}

void TrafficGrid::unlink(int i) {
  const auto k = static_cast<size_t>(i);
  if (cellX_[k] == kNowhere) return;
  if (prev_[k] >= 0) {
    next_[static_cast<size_t>(prev_[k])] = next_[k];
  } else {
    head_[bucket(cellX_[k], cellZ_[k])] = next_[k];
  }
  if (next_[k] >= 0) prev_[static_cast<size_t>(next_[k])] = prev_[k];
  cellX_[k] = cellZ_[k] = kNowhere;
}

void TrafficGrid::move(int i, Vec3 p) {
  if (i < 0 || i >= count_) return;
  const auto k = static_cast<size_t>(i);
  if (std::isfinite(p.x) && std::isfinite(p.z) && cellX_[k] == cellOf(p.x) &&
      cellZ_[k] == cellOf(p.z))
    return;
  unlink(i);
  place(i, p);
}

}  // namespace tw
