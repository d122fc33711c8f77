#pragma once
// How a surface looks: a colour, an optional texture and how it blends. A
// material file (or an inline entry of assets.json) is JSON:
//   { "color": [0.2, 0.2, 0.2, 1], "texture": "rust", "blend": "opaque",
//     "emission": [0, 0, 0], "unlit": false, "doubleSided": false }
// where "texture" names a Texture asset of the same content source. Materials
// are shared: swapping a look means giving a renderer another material.
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/core/Asset.h"
#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/render/Texture.h"

namespace tw {

class AssetDatabase;
class ContentSource;

class Material : public Asset {
 public:
  static constexpr const char* kAssetKind = "Material";
  // Opaque surfaces are drawn first, front to back; alpha and additive ones
  // after them, back to front, without writing depth.
  enum class Blend { Opaque, Alpha, Additive };

  using Asset::Asset;

  Color color = Color::white();
  AssetRef<Texture> texture;
  // Texture coordinates are multiplied by this (tiling roads and walls).
  Vec2 textureScale{1, 1};
  // Added to the lit colour (glowing parts, fire).
  Color emission = Color::clear();
  Blend blend = Blend::Opaque;
  // Ignores lights and shadows: full colour (effects, skies).
  bool unlit = false;
  bool doubleSided = false;

  bool transparent() const { return blend != Blend::Opaque; }

  // From a material's JSON; textures are found in `db` from `src`. An
  // unknown key logs a warning and is skipped; a bad value fails the load.
  static std::shared_ptr<Material> fromJson(std::string name, const nlohmann::json& j,
                                            AssetDatabase* db, const ContentSource* src,
                                            std::string& err);
};

}  // namespace tw
