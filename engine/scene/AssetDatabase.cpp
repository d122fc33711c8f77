#include "engine/scene/AssetDatabase.h"

#include "engine/scene/ContentSource.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace tw {
namespace {
std::vector<void (*)(AssetDatabase&)>& kindRegistrations() {
  static std::vector<void (*)(AssetDatabase&)> list;
  return list;
}
}  // namespace

void addAssetKindRegistration(void (*fn)(AssetDatabase&)) {
  auto& list = kindRegistrations();
  if (fn && std::find(list.begin(), list.end(), fn) == list.end()) list.push_back(fn);
}

AssetDatabase::AssetDatabase() {
  registerKind(Sprite::kAssetKind,
               [](std::string_view name, const std::string&, const std::string*, std::string&) {
                 return std::make_shared<Sprite>(std::string(name));
               });
  for (auto* fn : kindRegistrations()) fn(*this);
}

void AssetDatabase::registerKind(std::string kind, Loader loader) {
  loaders_[std::move(kind)] = std::move(loader);
}

bool AssetDatabase::hasKind(std::string_view kind) const { return loaders_.find(kind) != loaders_.end(); }

const nlohmann::json* AssetDatabase::manifest(const ContentSource& src, std::string& err) {
  auto it = manifests_.find(&src);
  if (it != manifests_.end()) return &it->second;
  nlohmann::json m = nlohmann::json::object();
  if (auto text = src.readFile("assets.json")) {
    m = nlohmann::json::parse(*text, nullptr, false);
    if (!m.is_object()) {
      err = "assets.json of " + src.label() + " is not a JSON object";
      return nullptr;
    }
  }
  return &manifests_.emplace(&src, std::move(m)).first->second;
}

std::shared_ptr<Asset> AssetDatabase::find(std::string_view kind, std::string_view name,
                                           const ContentSource& src, std::string& err) {
  auto key = std::make_pair(&src, std::string(kind) + "/" + std::string(name));
  if (auto it = cache_.find(key); it != cache_.end()) return it->second;
  auto loader = loaders_.find(kind);
  if (loader == loaders_.end()) {
    err = "no loader for assets of kind " + std::string(kind);
    return nullptr;
  }
  const nlohmann::json* m = manifest(src, err);
  if (!m) return nullptr;
  auto kindIt = m->find(std::string(kind));
  if (kindIt == m->end() || !kindIt->is_object() || !kindIt->contains(std::string(name))) {
    err = "no " + std::string(kind) + " asset named " + std::string(name);
    return nullptr;
  }
  const auto& entry = (*kindIt)[std::string(name)];
  std::string path = entry.is_string() ? entry.get<std::string>() : "";
  std::optional<std::string> bytes;
  if (entry.is_object()) {
    // Small assets (a material) may be written inline as JSON.
    bytes = entry.dump();
  } else if (!path.empty()) {
    bytes = src.readFile(path);
    if (!bytes) {
      err = std::string(kind) + " " + std::string(name) + ": cannot read " + path;
      return nullptr;
    }
  }
  const ContentSource* outer = std::exchange(loading_, &src);
  auto asset = loader->second(name, path, bytes ? &*bytes : nullptr, err);
  loading_ = outer;
  if (!asset) {
    if (err.empty()) err = "cannot load " + std::string(kind) + " " + std::string(name);
    return nullptr;
  }
  cache_[key] = asset;
  return asset;
}

void AssetDatabase::forget(const ContentSource* src) {
  manifests_.erase(src);
  std::erase_if(cache_, [src](const auto& kv) { return kv.first.first == src; });
}

}  // namespace tw
