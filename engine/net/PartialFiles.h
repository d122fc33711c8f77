#pragma once
// A download streamed to a file is written under a temporary name beside it,
// ".NAME.part-PID-N", and renamed into place when whole. A run that is killed
// leaves its temporary files behind; the next one removes them.
#include <filesystem>

namespace tw {

// The temporary name of the n-th download to `target` in this process.
std::filesystem::path partialFilePath(const std::filesystem::path& target, unsigned n);

// Deletes the temporary files in `folder` whose process is no longer alive,
// with one info line; returns how many went.
int removeStalePartials(const std::filesystem::path& folder);

}  // namespace tw
