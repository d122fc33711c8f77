#pragma once
// A camera: how the scene is seen from its object (looking along the
// object's forward axis). Drawing comes with the window; until then the
// camera answers projections between world and screen.
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/scene/Component.h"

namespace tw {

struct ScreenRay {
  Vec3 origin;
  Vec3 direction;  // unit length
};

class Camera : public Component {
 public:
  enum class ClearFlags { Skybox, SolidColor, Depth, Nothing };

  float fieldOfView = 60;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  // Cameras with a higher depth draw after (over) lower ones.
  float depth = 0;
  ClearFlags clearFlags = ClearFlags::Skybox;
  Color backgroundColor{0.19f, 0.3f, 0.47f, 0};
  bool orthographic = false;
  float orthographicSize = 5;  // half the view's height in world units
  int cullingMask = -1;        // layers drawn
  // Added to the camera's position where it is drawn from and projects
  // (a shake): the view moves, the transform and what follows it do not.
  Vec3 shakeOffset{};

  // Where the camera sees from: its position plus the shake offset.
  Vec3 eye() const;

  // The first enabled camera on an active object tagged "MainCamera" (in the
  // order they were enabled), or null.
  static Camera* main();
  // Enabled cameras on active objects, in the order they were enabled.
  static const std::vector<Ref<Camera>>& allCameras();

  // Screen width over height.
  float aspect() const;
  // Screen pixels (origin bottom left) and, in z, the distance in front of
  // the camera along its forward axis.
  Vec3 worldToScreenPoint(Vec3 world) const;
  Vec3 screenToWorldPoint(Vec3 screen) const;
  // The same with the screen as 0..1 on both axes.
  Vec3 worldToViewportPoint(Vec3 world) const;
  Vec3 viewportToWorldPoint(Vec3 viewport) const;
  // From the near plane through a screen point.
  ScreenRay screenPointToRay(Vec2 screen) const;

  void onEnable() override;
  void onDisable() override;

  TW_REFLECT(Camera, Component) {
    TW_FIELD(fieldOfView);
    TW_FIELD(nearClipPlane);
    TW_FIELD(farClipPlane);
    TW_FIELD(depth);
    TW_FIELD(clearFlags);
    TW_FIELD(backgroundColor);
    TW_FIELD(orthographic);
    TW_FIELD(orthographicSize);
    TW_FIELD(cullingMask);
  }

 private:
  // Half the view's size at distance 1 (perspective) or in world units.
  Vec2 halfExtent() const;
};

}  // namespace tw
