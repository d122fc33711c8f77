#pragma once
// What starts the same game again: how the app was started, the stored
// values and the data folder's files at the start of a recording.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tw {

class Engine;

struct StoredValue {
  enum class Type { Int, Float, Text };
  Type type = Type::Int;
  std::string key;
  int i = 0;
  float f = 0;
  std::string s;
};

struct ReplayStart {
  std::vector<std::pair<std::string, std::string>> options;  // in order
  std::vector<StoredValue> store;
  std::vector<std::pair<std::string, uint64_t>> dataFiles;  // name, size

  // The engine's stored values now.
  void takeStore(Engine& engine);
  // The regular files under `dir` (names relative to it, '/' between
  // folders), without the store's own files ("prefs.db*"); at most `limit`.
  void takeDataFiles(const std::filesystem::path& dir, size_t limit = 256);
  // Replaces the engine's stored values with the recorded ones.
  void applyStore(Engine& engine) const;
  // The first difference between the recorded data files and those under
  // `dir` as one sentence; empty when they agree.
  std::string dataFilesDiffer(const std::filesystem::path& dir) const;
  // The value of the last option `name`; null when there is none.
  const std::string* option(std::string_view name) const;
};

}  // namespace tw
