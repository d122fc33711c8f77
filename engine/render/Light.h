#pragma once
// A light on its object: a directional light shines along the object's
// forward axis (the sun; the first one that casts shadows gets the shadow
// map), a point light from the object's position out to `range`.
#include <vector>

#include "engine/math/Color.h"
#include "engine/scene/Component.h"

namespace tw {

class Light : public Component {
 public:
  enum class Type { Directional, Point };

  Type type = Type::Directional;
  Color color = Color::white();
  float intensity = 1;
  float range = 10;  // point lights
  bool shadows = true;
  // How dark full shadow is, 0 (none) to 1 (no direct light).
  float shadowStrength = 0.7f;

  // Enabled lights on active objects, in the order they were enabled.
  static const std::vector<Ref<Light>>& all();
  // The first directional light that casts shadows, or the first
  // directional one, or null.
  static Light* sun();

  void onEnable() override;
  void onDisable() override;

  TW_REFLECT(Light, Component) {
    TW_FIELD(type);
    TW_FIELD(color);
    TW_FIELD(intensity);
    TW_FIELD(range);
    TW_FIELD(shadows);
    TW_FIELD(shadowStrength);
  }
};

}  // namespace tw
