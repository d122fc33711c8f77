#include "engine/scene/AssetDatabase.h"
#include "engine/core/Log.h"
#include "engine/render/AmbientLight.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleRenderer.h"
#include "engine/render/Texture.h"
#include "engine/runtime/EngineTypes.h"
#include "engine/scene/ContentSource.h"

namespace tw {
namespace {

// Textures, materials and meshes are listed in assets.json like any asset: a
// file path, or for a material its JSON inline.
void registerRenderAssetKinds(AssetDatabase& db) {
  db.registerKind(Sprite::kAssetKind,
                  [](std::string_view name, const std::string&, const std::string* bytes,
                     std::string& err) -> std::shared_ptr<Asset> {
                    if (!bytes) return std::make_shared<Sprite>(std::string(name));
                    // A sprite file that is no image we read keeps the sprite as a
                    // name (drawn as its image's colour), as before pixels were read.
                    std::string why;
                    bool pastScene = false;
                    auto t = Texture::decode(name, *bytes, why, &pastScene);
                    // A scene whose images have spent its budget is refused whole.
                    if (!t && pastScene) {
                      err = why;
                      return nullptr;
                    }
                    if (!t) {
                      Log::warning("Sprite " + std::string(name) + ": " + why +
                                   "; drawn as its image's colour");
                      return std::make_shared<Sprite>(std::string(name));
                    }
                    return std::make_shared<TexturedSprite>(std::string(name), std::move(t));
                  });
  db.registerKind(Texture::kAssetKind,
                  [](std::string_view name, const std::string&, const std::string* bytes,
                     std::string& err) -> std::shared_ptr<Asset> {
                    if (!bytes) {
                      err = "Texture " + std::string(name) + ": needs a file";
                      return nullptr;
                    }
                    return Texture::decode(name, *bytes, err);
                  });
  db.registerKind(Material::kAssetKind,
                  [&db](std::string_view name, const std::string& path, const std::string* bytes,
                        std::string& err) -> std::shared_ptr<Asset> {
                    if (!bytes) {
                      err = "Material " + std::string(name) + ": needs a file or inline JSON";
                      return nullptr;
                    }
                    auto j = nlohmann::json::parse(*bytes, nullptr, false);
                    if (j.is_discarded()) {
                      err = "Material " + std::string(name) + ": " + path + " is not JSON";
                      return nullptr;
                    }
                    return Material::fromJson(std::string(name), j, &db, db.loadingSource(), err);
                  });
  db.registerKind(
      Mesh::kAssetKind,
      [&db](std::string_view name, const std::string& path, const std::string* bytes,
            std::string& err) -> std::shared_ptr<Asset> {
        if (!bytes) {
          err = "Mesh " + std::string(name) + ": needs a glTF file";
          return nullptr;
        }
        const ContentSource* src = db.loadingSource();
        Mesh::FileReader read = [src](const std::string& p) -> std::optional<std::string> {
          if (!src) return std::nullopt;
          return src->readFile(p);
        };
        return Mesh::fromGltf(name, path, *bytes, read, err);
      });
}

}  // namespace

void registerRenderTypes() {
  addAssetKindRegistration(&registerRenderAssetKinds);
  TW_REGISTER(Camera);
  TW_REGISTER(MeshRenderer);
  TW_REGISTER(Light);
  TW_REGISTER(AmbientLight);
  TW_REGISTER(ParticleRenderer);
}

}  // namespace tw
