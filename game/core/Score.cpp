#include "game/core/Score.h"

#include <limits>

#include "engine/core/SettingsStore.h"

namespace tw::game {

int32_t saturatingAdd(int32_t value, int64_t delta) {
  constexpr int64_t lo = std::numeric_limits<int32_t>::min();
  constexpr int64_t hi = std::numeric_limits<int32_t>::max();
  // Clamp the delta first so that the sum itself cannot overflow 64 bits.
  if (delta > hi - lo) delta = hi - lo;
  if (delta < lo - hi) delta = lo - hi;
  int64_t sum = static_cast<int64_t>(value) + delta;
  return static_cast<int32_t>(sum < lo ? lo : (sum > hi ? hi : sum));
}

int32_t addToStoredScore(SettingsStore& store, std::string_view key, int64_t delta) {
  int32_t v = saturatingAdd(store.getInt(key), delta);
  store.setInt(key, v);
  return v;
}

}  // namespace tw::game
