#pragma once
// Touch aim: turns two objects of its own by drags on a touch area.
#include "engine/scene/Component.h"
#include "engine/scene/Transform.h"
#include "engine/ui/PointerEvents.h"

namespace tw::game {

template <class V>
class TouchAimT : public Component, public DragHandler {
 public:
  static constexpr int kTargetFrameRate = 60;

  Ref<GameObject> objectToRotateH;
  Ref<GameObject> objectToRotateV;
  float minOrbitY = -20;
  float maxOrbitY = 80;
  float smoothing = 0.02f;

  void onStart() override;
  void onDrag(PointerEvent& data) override { OnDrag(&data); }
  // A drag's pointer event; a call without one (by name) is ignored.
  void OnDrag(const PointerEvent* data);
  void OnDragByName() { OnDrag(nullptr); }
  float orbitYaw() const { return orbitX; }
  float orbitTilt() const { return orbitY; }

  TW_REFLECT(TouchAimT, Component) {
    TW_FIELD(objectToRotateH);
    TW_FIELD(objectToRotateV);
    TW_FIELD(orbitX);
    TW_FIELD(orbitY);
    TW_FIELD(minOrbitY);
    TW_FIELD(maxOrbitY);
    TW_FIELD(smoothing);
    r.op("OnDrag", &ReflectSelf::OnDragByName);
  }

 private:
  float orbitX = 0;
  float orbitY = 0;
};

}  // namespace tw::game
