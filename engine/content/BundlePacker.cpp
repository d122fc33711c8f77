/*
 * Turns a selection of scenes into the entries of a bundle and hands them to the writer. Scenes
 * are settled first, and reading each one collects the template and asset names it mentions.
 * Templates are then read until they mention no new ones, and add to both sets. The asset manifest
 * comes last, because it is filtered by the asset names gathered on the way. Entries wait in one
 * list, so the writer and the report are touched only after the files have been read.
 */
#include "engine/content/BundlePacker.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/scene/ContentJson.h"
#include "engine/scene/ContentSource.h"

namespace tw {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::optional<std::string> readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// {"template": NAME} places or refers to a template, {"asset": NAME} names
// an asset, anywhere in a scene or template file.
void collectRefs(const json& j, std::set<std::string>& templates, std::set<std::string>& assets) {
  // A matching object is still searched further down: {"template": "gun", "parts": [{"asset":
  // "tick"}]} yields template gun and asset tick. A value that is not a string names nothing.
  if (j.is_object()) {
    if (auto t = j.find("template"); t != j.end() && t->is_string())
      templates.insert(t->get<std::string>());
    if (auto a = j.find("asset"); a != j.end() && a->is_string())
      assets.insert(a->get<std::string>());
    for (auto& [k, v] : j.items()) collectRefs(v, templates, assets);
  } else if (j.is_array()) {
    for (auto& v : j) collectRefs(v, templates, assets);
  }
}

// An empty prefix is skipped because starts_with("") holds for every name and would select the
// whole folder.
bool hasPrefix(const std::string& name, const std::vector<std::string>& prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&](const std::string& p) { return !p.empty() && name.starts_with(p); });
}

std::vector<std::string> jsonStems(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(folder, ec))
    if (e.path().extension() == ".json") out.push_back(e.path().stem().string());
  // Directory order is unspecified; sorting makes the result repeatable and is what the binary
  // search in packBundle relies on.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

bool packBundle(const PackSelection& sel, BundleWriter& out, PackReport& report, std::string& err) {
  const fs::path& root = sel.contentFolder;
  // A folder not made yet is an empty one: bundles of games without scenes
  // are packed empty.
  std::error_code ec;
  std::set<std::string> scenes;
  const std::vector<std::string> available = jsonStems(root / "scenes");
  for (auto& name : sel.scenes) {
    if (!std::binary_search(available.begin(), available.end(), name)) {
      err = "scene " + name + " is not in " + (root / "scenes").string();
      return false;
    }
    scenes.insert(name);
  }
  // A scene that is both named and matched by a prefix is kept once, and a prefix that matches
  // nothing is no error.
  for (auto& name : available)
    if (hasPrefix(name, sel.prefixes)) scenes.insert(name);

  std::set<std::string> templates, assets;
  std::vector<std::pair<std::string, std::string>> files;  // entry name, bytes
  // Parsing serves only to check the file and find its references; the text is stored as it was
  // read, not written out again from the parsed form.
  auto addJson = [&](const std::string& entry, const fs::path& file, const char* key,
                     const std::string& what) -> bool {
    auto text = readText(file);
    if (!text) {
      err = "cannot read " + file.string();
      return false;
    }
    std::string why;
    json j = parseContentJson(*text, why);
    if (!why.empty() || !j.is_object() || !j.contains(key)) {
      err = file.string() + " is not " + what + (why.empty() ? "" : " (" + why + ")");
      return false;
    }
    std::set<std::string> found;
    collectRefs(j, found, assets);
    for (auto& t : found) templates.insert(t);
    files.emplace_back(entry, std::move(*text));
    return true;
  };
  for (auto& s : scenes) {
    if (!isSafeContentName(s)) {
      err = "scene name " + s + " is not a safe content name";
      return false;
    }
    if (!addJson("scenes/" + s + ".json", root / "scenes" / (s + ".json"), "objects",
                 "a scene (a JSON object with \"objects\")"))
      return false;
  }
  for (auto& t : jsonStems(root / "templates"))
    if (sel.allTemplates || hasPrefix(t, sel.prefixes)) templates.insert(t);
  // Templates refer to further templates: take them in until none is new.
  std::set<std::string> packedTemplates;
  // If scene files mention only A, and A mentions B, the first pass packs A, the second packs B,
  // and the third finds nothing new and ends the loop.
  for (bool grew = true; grew;) {
    grew = false;
    // Walks a copy because addJson inserts into templates meanwhile; names found in this pass wait
    // for the next.
    for (const std::string& t : std::set<std::string>(templates)) {
      if (packedTemplates.count(t)) continue;
      // Marked before it is read, so templates that refer to each other in a circle are each
      // packed once.
      packedTemplates.insert(t);
      grew = true;
      fs::path file = root / "templates" / (t + ".json");
      if (!isSafeContentName(t) || !fs::is_regular_file(file, ec)) {
        err = "template " + t + " is referred to but " + file.string() + " does not exist";
        return false;
      }
      if (!addJson("templates/" + t + ".json", file, "object",
                   "a template (a JSON object with \"object\")"))
        return false;
    }
  }

  std::vector<std::string> assetFiles;
  if (auto text = readText(root / "assets.json")) {
    json all = json::parse(*text, nullptr, false);
    if (all.is_discarded() || !all.is_object()) {
      err = (root / "assets.json").string() + " is not a JSON object";
      return false;
    }
    json kept = json::object();
    for (auto& [kind, list] : all.items()) {
      if (kind.starts_with("_") || !list.is_object()) continue;
      for (auto& [name, path] : list.items()) {
        if (!sel.allAssets && !assets.count(name) && !hasPrefix(name, sel.prefixes)) continue;
        // Null and inline object entries stay in the manifest without a file of their own; only a
        // string names a file to pack.
        kept[kind][name] = path;
        if (!path.is_string()) continue;
        std::string rel = path.get<std::string>();
        auto bytes = isSafeContentName(rel) ? readText(root / rel) : std::nullopt;
        if (!bytes) {
          err = "asset " + kind + " " + name + " names " + rel + ", which cannot be read";
          return false;
        }
        // Several assets may name one file; its bytes go in once under the shared path.
        if (std::find(assetFiles.begin(), assetFiles.end(), rel) == assetFiles.end()) {
          assetFiles.push_back(rel);
          files.emplace_back(rel, std::move(*bytes));
        }
      }
    }
    if (!kept.empty()) files.emplace_back("assets.json", kept.dump(2));
  }

  for (auto& [name, bytes] : files)
    if (!out.add(name, std::move(bytes), &err)) return false;
  report.scenes.assign(scenes.begin(), scenes.end());
  report.templates.assign(packedTemplates.begin(), packedTemplates.end());
  report.assetFiles = assetFiles;
  return true;
}

}  // namespace tw
