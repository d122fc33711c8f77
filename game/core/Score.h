#pragma once
// Every change of a stored score goes through here: the stored values stay
// 32-bit integers and saturate at the limits instead of wrapping.
#include <cstdint>
#include <string_view>

namespace tw {
class SettingsStore;
}

namespace tw::game {

int32_t saturatingAdd(int32_t value, int64_t delta);
// Adds `delta` to the integer stored under `key`; returns the new value.
int32_t addToStoredScore(SettingsStore& store, std::string_view key, int64_t delta);

}  // namespace tw::game
