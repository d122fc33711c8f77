#pragma once
// A short flash of light over every mesh renderer of an object and its
// children when it is hit: `Flash()` lights them with `color` at `strength`,
// fading out over `duration` seconds of game time. The flash is drawn over
// the renderers' materials and never replaces one, so a material swapped
// during a flash (a wreck's look) stays when the flash ends.
#include <vector>

#include "engine/math/Color.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/Component.h"

namespace tw {

class HitFlash : public Component {
 public:
  Color color{1, 1, 1, 1};
  float duration = 0.12f;
  float strength = 0.75f;

  void Flash();
  bool flashing() const { return left_ > 0; }

  void onStart() override;
  void onUpdate() override;
  void onDisable() override;

  TW_REFLECT(HitFlash, Component) {
    TW_FIELD(color);
    TW_FIELD(duration);
    TW_FIELD(strength);
    TW_OP(Flash);
  }

 private:
  void collect();
  void light(float alpha);

  std::vector<Ref<MeshRenderer>> renderers_;
  bool collected_ = false;
  float left_ = 0;
};

}  // namespace tw
