#include "engine/render/Material.h"

#include "engine/core/Log.h"
#include "engine/scene/AssetDatabase.h"

namespace tw {
namespace {

// Takes three or four numbers and writes `out` only once all have been read, so a failed call
// leaves it alone. With the flag false, [0.2, 0.2, 0.2] gets alpha 1.
bool readColor(const nlohmann::json& v, Color& out, bool rgbOnlyKeepsAlpha) {
  if (!v.is_array() || v.size() < 3 || v.size() > 4) return false;
  float f[4] = {0, 0, 0, rgbOnlyKeepsAlpha ? out.a : 1.0f};
  for (size_t i = 0; i < v.size(); ++i) {
    if (!v[i].is_number()) return false;
    f[i] = v[i].get<float>();
  }
  out = {f[0], f[1], f[2], f[3]};
  return true;
}

}  // namespace

std::shared_ptr<Material> Material::fromJson(std::string name, const nlohmann::json& j,
                                             AssetDatabase* db, const ContentSource* src,
                                             std::string& err) {
  // Made before `name` is moved into the material; the messages below rely on it.
  const std::string label = "Material " + name;
  if (!j.is_object()) {
    err = label + ": expected a JSON object";
    return nullptr;
  }
  auto m = std::make_shared<Material>(std::move(name));
  for (const auto& [key, v] : j.items()) {
    bool ok = true;
    if (key == "color") {
      ok = readColor(v, m->color, false);
    } else if (key == "emission") {
      m->emission = Color::black();
      ok = readColor(v, m->emission, false);
    } else if (key == "textureScale") {
      ok = v.is_array() && v.size() == 2 && v[0].is_number() && v[1].is_number();
      if (ok) m->textureScale = {v[0].get<float>(), v[1].get<float>()};
    } else if (key == "blend") {
      std::string b = v.is_string() ? v.get<std::string>() : "";
      if (b == "opaque")
        m->blend = Blend::Opaque;
      else if (b == "alpha")
        m->blend = Blend::Alpha;
      else if (b == "additive")
        m->blend = Blend::Additive;
      else
        ok = false;
    } else if (key == "unlit" || key == "doubleSided") {
      ok = v.is_boolean();
      if (ok) (key == "unlit" ? m->unlit : m->doubleSided) = v.get<bool>();
    } else if (key == "texture") {
      if (v.is_null()) continue;
      if (!v.is_string() || !db || !src) {
        ok = false;
      } else {
        std::string terr;
        auto t = db->find(Texture::kAssetKind, v.get<std::string>(), *src, terr);
        if (!t) {
          // Returns here to keep the lookup's own reason, which the general message below would
          // lose.
          err = label + ": texture " + v.get<std::string>() + ": " + terr;
          return nullptr;
        }
        m->texture = std::dynamic_pointer_cast<Texture>(t);
      }
    } else if (key.starts_with("_")) {
      continue;  // notes
    } else {
      Log::warning(label + ": unknown key " + key + " skipped");
      continue;
    }
    if (!ok) {
      err = label + ": bad value for " + key;
      return nullptr;
    }
  }
  return m;
}

}  // namespace tw
