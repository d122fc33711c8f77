#include "engine/replay/ReplayStart.h"

#include <algorithm>

#include "engine/core/SettingsStore.h"
#include "engine/runtime/Engine.h"

namespace tw {

namespace fs = std::filesystem;

void ReplayStart::takeStore(Engine& engine) {
  store.clear();
  engine.prefs().visit([this](std::string_view key, const auto& v) {
    StoredValue sv;
    sv.key = std::string(key);
    using V = std::decay_t<decltype(v)>;
    if constexpr (std::is_same_v<V, int>) {
      sv.type = StoredValue::Type::Int;
      sv.i = v;
    } else if constexpr (std::is_same_v<V, float>) {
      sv.type = StoredValue::Type::Float;
      sv.f = v;
    } else {
      sv.type = StoredValue::Type::Text;
      sv.s = v;
    }
    store.push_back(std::move(sv));
  });
}

void ReplayStart::applyStore(Engine& engine) const {
  SettingsStore& prefs = engine.prefs();
  prefs.deleteAll();
  for (const StoredValue& v : store) {
    switch (v.type) {
      case StoredValue::Type::Int:
        prefs.setInt(v.key, v.i);
        break;
      case StoredValue::Type::Float:
        prefs.setFloat(v.key, v.f);
        break;
      case StoredValue::Type::Text:
        prefs.setString(v.key, v.s);
        break;
    }
  }
}

namespace {
std::vector<std::pair<std::string, uint64_t>> listFiles(const fs::path& dir, size_t limit) {
  std::vector<std::pair<std::string, uint64_t>> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string name = it->path().lexically_relative(dir).generic_string();
    if (name.starts_with("prefs.db")) continue;
    auto size = it->file_size(ec);
    if (ec) {
      ec.clear();
      continue;
    }
    files.emplace_back(std::move(name), static_cast<uint64_t>(size));
  }
  std::sort(files.begin(), files.end());
  if (files.size() > limit) files.resize(limit);
  return files;
}
}  // namespace

void ReplayStart::takeDataFiles(const fs::path& dir, size_t limit) {
  dataFiles = listFiles(dir, limit);
}

std::string ReplayStart::dataFilesDiffer(const fs::path& dir) const {
  auto now = listFiles(dir, std::max<size_t>(dataFiles.size() + 1, 256));
  for (const auto& file : dataFiles) {
    const auto& name = file.first;
    const auto& size = file.second;
    auto it = std::find_if(now.begin(), now.end(), [&](const auto& f) { return f.first == name; });
    if (it == now.end())
      return "the recording's data folder held " + name + " (" + std::to_string(size) +
             " bytes), this one has no such file";
    if (it->second != size)
      return "the recording's data folder held " + name + " of " + std::to_string(size) +
             " bytes, this one's is " + std::to_string(it->second) + " bytes";
  }
  for (const auto& file : now) {
    const auto& name = file.first;
    bool known = std::any_of(dataFiles.begin(), dataFiles.end(),
                             [&](const auto& f) { return f.first == name; });
    if (!known) return "this data folder holds " + name + ", which the recording's did not";
  }
  return {};
}

const std::string* ReplayStart::option(std::string_view name) const {
  const std::string* found = nullptr;
  for (const auto& [k, v] : options)
    if (k == name) found = &v;
  return found;
}

}  // namespace tw
