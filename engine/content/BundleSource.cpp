/*
 * Serves scenes, templates and files out of a bundle image held in memory. The constructor lists
 * the scenes once, and the read methods turn a name into an entry path and look it up through
 * entry().
 */
#include "engine/content/BundleSource.h"

namespace tw {

BundleSource::BundleSource(std::filesystem::path file, BundleImage image)
    : file_(std::move(file)), image_(std::move(image)) {
  // Both lists grow in the same step, so a position in one matches the same position in the other.
  for (auto& e : image_.entries()) {
    if (!isBundleScenePath(e.name)) continue;
    scenePaths_.push_back(e.name);
    sceneNames_.push_back(sceneNameOfPath(e.name));
  }
}

std::optional<std::string> BundleSource::entry(const std::string& name) const {
  const BundleEntry* e = image_.find(name);
  if (!e) return std::nullopt;
  // Copies the bytes, so the result does not depend on the image staying alive.
  return std::string(image_.bytes(*e));
}

bool BundleSource::hasScene(std::string_view name) const {
  return isSafeContentName(name) && image_.find("scenes/" + std::string(name) + ".json");
}

std::optional<std::string> BundleSource::readScene(std::string_view name) const {
  if (!isSafeContentName(name)) return std::nullopt;
  return entry("scenes/" + std::string(name) + ".json");
}

// Only builds a label, such as a.bundle:scenes/main.json, without checking that the scene exists.
std::string BundleSource::sceneFile(std::string_view name) const {
  return file_.string() + ":scenes/" + std::string(name) + ".json";
}

std::optional<std::string> BundleSource::readTemplate(std::string_view name) const {
  if (!isSafeContentName(name)) return std::nullopt;
  return entry("templates/" + std::string(name) + ".json");
}

std::string BundleSource::templateFile(std::string_view name) const {
  return file_.string() + ":templates/" + std::string(name) + ".json";
}

std::optional<std::string> BundleSource::readFile(std::string_view path) const {
  if (!isSafeContentName(path)) return std::nullopt;
  return entry(std::string(path));
}

}  // namespace tw
