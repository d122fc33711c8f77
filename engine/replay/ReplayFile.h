#pragma once
// A recording read back whole (ReplayFormat.h). load() checks every line
// before anything plays: a file of another format version, a malformed or
// truncated one is refused with the file's line in the reason.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/replay/ReplayFormat.h"
#include "engine/replay/ReplayStart.h"

namespace tw {

class ReplayFile {
 public:
  bool load(const std::filesystem::path& file, std::string& err);
  bool parse(std::string_view text, std::string& err);

  int version = 0;
  std::string build;
  ReplayStart start;
  std::vector<ReplayFrame> frames;
  uint64_t endHash = 0;
  // Background work by id: the frame it began in and what it was of.
  std::vector<std::pair<uint64_t, std::string>> webStarts, loadStarts;
};

}  // namespace tw
