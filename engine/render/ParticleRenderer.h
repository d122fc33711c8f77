#pragma once
// How the particle emitter on the same object is drawn: camera-facing quads
// in the material's colour and blend (additive for fire and sparks, alpha for
// smoke). An emitter without one is drawn with alpha blending.
#include "engine/core/Asset.h"
#include "engine/render/Material.h"
#include "engine/scene/Component.h"

namespace tw {

class ParticleRenderer : public Component {
 public:
  AssetRef<Material> material;

  TW_REFLECT(ParticleRenderer, Component) { TW_FIELD(material); }
};

}  // namespace tw
