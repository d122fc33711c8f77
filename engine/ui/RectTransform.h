#pragma once
// Layout of an interface element: a rectangle placed against the rectangle of
// its parent's RectTransform by anchors (fractions of the parent's size), a
// pivot (fraction of its own size) and a size relative to the anchors.
//
// The object's Transform stays the truth for where the element is, so code
// that puts an element at a screen point (`transform().setPosition(...)` on an
// element of a screen-space canvas) just works; anchoredPosition is the
// Transform's local x/y seen from the anchors. Changing a rectangle through
// the setters keeps its anchored position and those of the elements below
// it, so they follow their anchors when a canvas changes size.
#include "engine/math/Vector.h"
#include "engine/scene/Component.h"

namespace tw {

// An axis-aligned rectangle: min corner and size.
struct UiRect {
  Vec2 min;
  Vec2 size;
  Vec2 max() const { return min + size; }
  Vec2 center() const { return min + size * 0.5f; }
  bool contains(Vec2 p) const {
    return p.x >= min.x && p.y >= min.y && p.x <= min.x + size.x && p.y <= min.y + size.y;
  }
  bool operator==(const UiRect&) const = default;
};

class RectTransform : public Component {
 public:
  Vec2 anchorMin() const { return anchorMin_; }
  void setAnchorMin(Vec2 v);
  Vec2 anchorMax() const { return anchorMax_; }
  void setAnchorMax(Vec2 v);
  void setAnchors(Vec2 min, Vec2 max);
  Vec2 pivot() const { return pivot_; }
  void setPivot(Vec2 v);
  // Size beyond the anchors' span: the size itself when both anchors meet.
  Vec2 sizeDelta() const { return sizeDelta_; }
  void setSizeDelta(Vec2 v);

  // Sets the values as data, moving nothing (as a scene file does).
  void setLayoutData(Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot, Vec2 sizeDelta) {
    anchorMin_ = anchorMin;
    anchorMax_ = anchorMax;
    pivot_ = pivot;
    sizeDelta_ = sizeDelta;
  }

  Vec2 anchoredPosition() const;
  void setAnchoredPosition(Vec2 v);

  // The rectangle in the element's own local space (the pivot at the origin).
  UiRect rect() const;
  // The parent's rectangle in the parent's space; empty at the origin for a
  // root or a parent without a RectTransform.
  UiRect parentRect() const;
  // Corners in world space: bottom left, top left, top right, bottom right.
  // For an element of a screen-space canvas world x/y are screen pixels.
  void worldCorners(Vec3 out[4]) const;
  // Whether a world-space point (a screen point for screen-space canvases)
  // falls inside the rectangle, rotation and scale included.
  bool containsWorldPoint(Vec2 p) const;
  // A point of the rectangle in world space by fractions of its size.
  Vec3 worldPointAt(Vec2 fraction) const;
  // The world point as fractions of the rectangle (0..1 inside).
  Vec2 fractionAt(Vec2 worldPoint) const;

  TW_REFLECT(RectTransform, Component) {
    // Written as data they are taken as they are: the anchored positions of
    // the scene's elements are data too.
    r.field("anchorMin", &RectTransform::anchorMin_);
    r.field("anchorMax", &RectTransform::anchorMax_);
    r.field("pivot", &RectTransform::pivot_);
    r.field("sizeDelta", &RectTransform::sizeDelta_);
    r.property("anchoredPosition", &RectTransform::anchoredPosition,
               &RectTransform::setAnchoredPosition);
  }

 private:
  Vec2 anchorReference(const UiRect& parent) const;
  // Runs `change`, then puts every element below back at its anchored
  // position under the changed rectangles.
  template <class F>
  void changeLayout(F&& change);

  Vec2 anchorMin_{0.5f, 0.5f};
  Vec2 anchorMax_{0.5f, 0.5f};
  Vec2 pivot_{0.5f, 0.5f};
  Vec2 sizeDelta_{100, 100};
  // The corners last worked out, for the rectangle and the pose version they
  // came from (the rectangle is compared, as its values can be written as data).
  struct CornerCache {
    uint64_t poseVersion = 0;
    UiRect rect;
    Vec3 corners[4];
  };
  mutable CornerCache corners_;
};

}  // namespace tw
