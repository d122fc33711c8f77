#include "engine/scene/ContentSource.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/BoundedFile.h"
#include "engine/core/Log.h"

namespace tw {
namespace fs = std::filesystem;

namespace {
// A content folder may hold anything under a listed name: a FIFO, a link to
// a device, a giant. Those read as missing, and the asset, scene or
// template that names them fails with its own line.
std::optional<std::string> readWhole(const fs::path& p) {
  BoundedFileError error;
  return readBoundedFile(p, kMaxContentFileBytes, error);
}
}  // namespace

bool isSafeContentName(std::string_view name) {
  // A leading slash matters because joining an absolute path to root_ would replace root_.
  if (name.empty() || name.front() == '/') return false;
  size_t start = 0;
  // The <= lets a trailing slash show up as an empty last part: "a/" gives "a", then start is 2,
  // equal to the size, and the empty part is refused.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  // The cast keeps UTF-8 bytes from 0x80 up from reading as negative, and so as control
  // characters, where char is signed.
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == '\\') return false;
  return true;
}

FolderSource::FolderSource(fs::path root) : root_(std::move(root)) {}

std::vector<std::string> FolderSource::sceneNames() const {
  std::vector<std::string> names;
  std::error_code ec;
  // With ec a missing folder gives no entries instead of throwing. Subfolders are not entered, so
  // a scene named "a/b" can be read but is not listed.
  for (auto& e : fs::directory_iterator(root_ / "scenes", ec)) {
    if (e.path().extension() == ".json") names.push_back(e.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool FolderSource::hasScene(std::string_view name) const {
  std::error_code ec;
  return isSafeContentName(name) && fs::is_regular_file(sceneFile(name), ec);
}

std::string FolderSource::sceneFile(std::string_view name) const {
  return (root_ / "scenes" / (std::string(name) + ".json")).string();
}

std::optional<std::string> FolderSource::readScene(std::string_view name) const {
  if (!isSafeContentName(name)) return std::nullopt;
  return readWhole(sceneFile(name));
}

std::string FolderSource::templateFile(std::string_view name) const {
  return (root_ / "templates" / (std::string(name) + ".json")).string();
}

std::optional<std::string> FolderSource::readTemplate(std::string_view name) const {
  if (!isSafeContentName(name)) return std::nullopt;
  return readWhole(templateFile(name));
}

std::optional<std::string> FolderSource::readFile(std::string_view path) const {
  if (!isSafeContentName(path)) return std::nullopt;
  return readWhole(root_ / std::string(path));
}

std::vector<std::string> FolderSource::buildList() const {
  auto text = readWhole(root_ / "build.json");
  if (!text) return {};
  auto j = nlohmann::json::parse(*text, nullptr, false);
  std::vector<std::string> out;
  if (j.is_object() && j.contains("scenes") && j["scenes"].is_array()) {
    for (auto& s : j["scenes"])
      if (s.is_string()) out.push_back(s.get<std::string>());
  } else {
    Log::error("build list " + (root_ / "build.json").string() +
               " is not a {\"scenes\": [...]} object");
  }
  return out;
}

}  // namespace tw
