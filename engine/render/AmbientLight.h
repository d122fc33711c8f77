#pragma once
// The light that reaches every surface from all around (sky and bounce), and
// the underwater tint: the scene's look beyond its direct lights. The first
// enabled one on an active object holds; with none, a soft grey sky.
#include <vector>

#include "engine/math/Color.h"
#include "engine/scene/Component.h"

namespace tw {

class AmbientLight : public Component {
 public:
  Color color{0.45f, 0.5f, 0.6f, 1};
  float intensity = 1;
  // Distance fog that follows each camera's far clip: it starts at
  // `fogStart` times the far clip and is full at the far clip, in the
  // camera's background colour.
  bool fog = true;
  float fogStart = 0.6f;
  // Below this world height the view takes `underwaterColor` (a sea level);
  // lower than any level by default.
  float seaLevel = -100000;
  Color underwaterColor{0.05f, 0.3f, 0.45f, 0.55f};

  static AmbientLight* current();

  void onEnable() override;
  void onDisable() override;

  TW_REFLECT(AmbientLight, Component) {
    TW_FIELD(color);
    TW_FIELD(intensity);
    TW_FIELD(fog);
    TW_FIELD(fogStart);
    TW_FIELD(seaLevel);
    TW_FIELD(underwaterColor);
  }
};

}  // namespace tw
