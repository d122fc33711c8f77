#pragma once
// A recording played back: its events applied, a mismatch named.
#include <cstdint>
#include <string>

#include "engine/replay/ReplayFile.h"
#include "engine/replay/ReplayFormat.h"

namespace tw {

class Engine;

// Applies an input event to the engine as the device path would; commands
// are the runner's and are not applied here (false).
bool applyReplayEvent(Engine& engine, const ReplayEvent& event);

// The line that says a replay no longer matches: the file's version and
// build against this one's, and the first frame whose state differs.
std::string replayMismatch(const ReplayFile& file, uint64_t frame, uint64_t recorded, uint64_t now);

}  // namespace tw
