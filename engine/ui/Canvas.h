#pragma once
// The root of a tree of interface elements. A root canvas in screen space
// keeps itself laid over the whole screen: its Transform sits at the screen's
// centre with its scale factor, so the world x/y of every element below it
// are screen pixels and its RectTransform spans the screen in canvas units.
#include <vector>

#include "engine/math/Vector.h"
#include "engine/scene/Component.h"

namespace tw {

class RectTransform;

class Canvas : public Component {
 public:
  // Screen-space camera canvases are laid out as overlays; the drawing layer
  // decides how far in front of the camera it puts them.
  enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };

  RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
  // Higher orders are drawn over lower ones and take pointer events first.
  int sortingOrder = 0;
  // A fixed scale, used while referenceResolution is not set.
  float scaleFactor = 1;
  // When both are above 0: the scale that fits this resolution to the
  // screen, matching its width (0), its height (1) or a blend of the two.
  Vec2 referenceResolution{0, 0};
  float matchWidthOrHeight = 0;
  // Instead of the match: the reference resolution turned to the screen's
  // orientation (720 x 1280 on a portrait screen for 1280 x 720), scaled so
  // that the canvas is nowhere smaller than it. A taller or wider phone then
  // gets more room, never less, along its long side.
  bool expandTurned = false;

  // A canvas with no canvas above it.
  bool isRootCanvas() const;
  bool isScreenSpace() const { return renderMode != RenderMode::WorldSpace; }
  // Screen pixels per canvas unit, from the settings and the screen size.
  float effectiveScale() const;
  RectTransform& rectTransform();
  // Lays a root screen-space canvas over the screen now (done by itself
  // when created and whenever the screen or the scale settings change).
  void refreshLayout();

  void onCreate() override;
  void onEnable() override;
  void onDisable() override;
  // Enabled canvases on active objects, in the order they were enabled.
  static const std::vector<Ref<Canvas>>& all();
  void onLateUpdate() override;

  TW_REFLECT(Canvas, Component) {
    TW_FIELD(renderMode);
    TW_FIELD(sortingOrder);
    TW_FIELD(scaleFactor);
    TW_FIELD(referenceResolution);
    TW_FIELD(matchWidthOrHeight);
    TW_FIELD(expandTurned);
  }

 private:
  int laidWidth_ = 0;
  int laidHeight_ = 0;
  float laidScale_ = 0;
};

// The canvas an element belongs to: the nearest one on it or above it.
Canvas* canvasOf(const GameObject& object);

}  // namespace tw
