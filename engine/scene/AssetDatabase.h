#pragma once
// Assets by kind and name. Each content source lists its assets in
// assets.json: { "AudioClip": { "tick": "sounds/tick.wav" }, "Sprite": { "gun1": null } }.
// An entry may also be a JSON object, handed to the loader as its bytes
// (materials written inline: { "Material": { "wreck": { "color": [0, 0, 0] } } }).
// A kind's loader turns the listed file into an asset; loaded assets are shared.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/core/Asset.h"

namespace tw {

class ContentSource;

class AssetDatabase {
 public:
  // `path` is the listed file (empty when the entry is null); `bytes` its
  // contents when there is a file.
  using Loader = std::function<std::shared_ptr<Asset>(
      std::string_view name, const std::string& path, const std::string* bytes, std::string& err)>;

  AssetDatabase();
  void registerKind(std::string kind, Loader loader);
  bool hasKind(std::string_view kind) const;
  std::shared_ptr<Asset> find(std::string_view kind, std::string_view name, const ContentSource& src,
                              std::string& err);
  // Drops what came from a source (when a bundle is unloaded).
  void forget(const ContentSource* src);
  // The source whose asset is loading while a loader runs (null otherwise), so
  // that an asset can load others it names from the same source.
  const ContentSource* loadingSource() const { return loading_; }

 private:
  const nlohmann::json* manifest(const ContentSource& src, std::string& err);

  std::map<std::string, Loader, std::less<>> loaders_;
  std::map<const ContentSource*, nlohmann::json> manifests_;
  std::map<std::pair<const ContentSource*, std::string>, std::shared_ptr<Asset>> cache_;
  const ContentSource* loading_ = nullptr;
};

// Asset kinds a subsystem adds to every engine's database. Type lists run
// once per process while engines come and go, so they add a function here
// and each new database runs all of them. Adding the same one twice is a no-op.
void addAssetKindRegistration(void (*fn)(AssetDatabase&));

}  // namespace tw
