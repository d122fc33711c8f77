#pragma once
// How the particle emitter on the same object is drawn: camera-facing quads
// in the material's colour and blend (additive for fire and sparks, alpha for
// smoke). An emitter without one is drawn with alpha blending. With a
// `velocityScale` above 0 each quad is drawn as a streak along the
// particle's motion, speed × velocityScale long and its size across, its
// head at the particle (tracers, sparks).
#include "engine/core/Asset.h"
#include "engine/render/Material.h"
#include "engine/scene/Component.h"

namespace tw {

class ParticleRenderer : public Component {
 public:
  AssetRef<Material> material;
  float velocityScale = 0;

  TW_REFLECT(ParticleRenderer, Component) {
    TW_FIELD(material);
    TW_FIELD(velocityScale);
  }
};

}  // namespace tw
