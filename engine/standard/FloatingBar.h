#pragma once
// A health bar that floats over its target: on a world-space canvas that is
// a child of the target, it reads the fraction of a slider's range or a
// filled image's amount that the target's own code keeps, turns the canvas
// to face the main camera every frame and sizes it so that its width on the
// screen stays between `minScreenWidth` and `maxScreenWidth` (fractions of
// the screen's height: readable on a phone near and far). The canvas is
// hidden while the bar is full (with `hideWhenFull`), once it is empty,
// beyond `maxDistance`, behind the camera, and (with `hideBehindWalls`) while
// a wall stands between the camera and the bar: a solid, still collider on
// `wallLayers` that is not part of the target. Bodies, animated figures and
// triggers in the way are looked through.
#include "engine/scene/Component.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"

namespace tw {

class Canvas;

class FloatingBar : public Component {
 public:
  Ref<Slider> slider;
  Ref<Image> fill;  // read when there is no slider
  bool hideWhenFull = true;
  float minScreenWidth = 0.1f;
  float maxScreenWidth = 0.18f;
  float maxDistance = 90;
  bool hideBehindWalls = true;
  int wallLayers = 1;  // the default layer

  // The health shown, 0..1 (1 without a bar to read).
  float fraction() const;
  // Whether the canvas was drawn at the last update.
  bool shown() const { return shown_; }

  void onStart() override;
  void onLateUpdate() override;

  TW_REFLECT(FloatingBar, Component) {
    TW_FIELD(slider);
    TW_FIELD(fill);
    TW_FIELD(hideWhenFull);
    TW_FIELD(minScreenWidth);
    TW_FIELD(maxScreenWidth);
    TW_FIELD(maxDistance);
    TW_FIELD(hideBehindWalls);
    TW_FIELD(wallLayers);
  }

 private:
  void show(Canvas* canvas, bool on);
  bool behindWall(Vec3 eye) const;

  float baseScale_ = 0;  // world units per canvas unit as the scene set it, without parents
  bool shown_ = false;
};

}  // namespace tw
