#pragma once
#include <cstdint>
#include <span>
#include <string>

namespace tw {

class Engine;

// A hash of the game state: the loaded scenes' objects (name, tag, layer,
// own active flag, local position, rotation and scale rounded to 1e-4,
// components, whether each is enabled and the values of their declared
// fields: numbers to 1e-4, objects by their path), the stored values and
// the time scale. Allocates nothing.
//
// Texts count without the places of this machine and run: the data folder
// and each of `places` (another folder, a local server's address) stand for
// themselves wherever a text holds them, so that a path or an address a
// component keeps hashes the same in a replay elsewhere.
// Where two places begin at the same character (the app data folder inside
// the data folder), the longer one counts.
uint64_t stateHash(Engine& engine, std::span<const std::string> places = {});
// 16 lower-case hex digits.
std::string stateHashText(uint64_t hash);

}  // namespace tw
