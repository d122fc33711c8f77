#pragma once
// The standard follow camera: stays `distance` behind and `height` above its
// target, easing its heading by `rotationDamping` and its height by
// `heightDamping`, and looks at the target.
#include "engine/scene/Component.h"
#include "engine/scene/Transform.h"

namespace tw {

class FollowCamera : public Component {
 public:
  Ref<Transform> target;
  float distance = 10.0f;
  float height = 5.0f;
  float rotationDamping = 3.0f;
  float heightDamping = 2.0f;

  void onLateUpdate() override;

  TW_REFLECT(FollowCamera, Component) {
    TW_FIELD(target);
    TW_FIELD(distance);
    TW_FIELD(height);
    TW_FIELD(rotationDamping);
    TW_FIELD(heightDamping);
  }
};

}  // namespace tw
