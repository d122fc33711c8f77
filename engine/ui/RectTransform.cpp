#include "engine/ui/RectTransform.h"

#include <cmath>
#include <utility>
#include <vector>

#include "engine/scene/GameObject.h"

namespace tw {
namespace {

Vec2 mul(Vec2 a, Vec2 b) {
  return {a.x * b.x, a.y * b.y};
}

RectTransform* rectOf(Transform* t) {
  return t ? t->gameObject().getComponent<RectTransform>() : nullptr;
}

// Anchored positions of a subtree while its rectangles change; reused so that
// a layout change each frame (a progress bar) does not allocate.
std::vector<std::pair<RectTransform*, Vec2>>& layoutScratch() {
  static std::vector<std::pair<RectTransform*, Vec2>> v;
  return v;
}

void collectBelow(Transform& t, std::vector<std::pair<RectTransform*, Vec2>>& out) {
  for (Transform* child : t.children()) {
    if (RectTransform* rt = rectOf(child)) {
      out.emplace_back(rt, rt->anchoredPosition());
      collectBelow(*child, out);
    }
  }
}

// Where a world point falls on the element's plane, seen along the world z
// axis (the view of a screen-space canvas), in the element's local space.
bool localOnPlane(const Transform& t, Vec2 p, Vec3& local) {
  Vec3 n = t.forward();
  if (std::fabs(n.z) < 1e-6f) return false;  // seen edge on
  Vec3 o = t.position();
  float z = o.z - ((p.x - o.x) * n.x + (p.y - o.y) * n.y) / n.z;
  local = t.inverseTransformPoint({p.x, p.y, z});
  return true;
}

}  // namespace

template <class F>
void RectTransform::changeLayout(F&& change) {
  auto& scratch = layoutScratch();
  size_t start = scratch.size();
  // The element keeps its own anchored position too: new anchors or a new
  // pivot move its rectangle, as they would in a layout editor.
  scratch.emplace_back(this, anchoredPosition());
  collectBelow(transform(), scratch);
  change();
  for (size_t i = start; i < scratch.size(); ++i)
    scratch[i].first->setAnchoredPosition(scratch[i].second);
  scratch.resize(start);
}

void RectTransform::setAnchorMin(Vec2 v) {
  changeLayout([&] { anchorMin_ = v; });
}

void RectTransform::setAnchorMax(Vec2 v) {
  changeLayout([&] { anchorMax_ = v; });
}

void RectTransform::setAnchors(Vec2 min, Vec2 max) {
  changeLayout([&] {
    anchorMin_ = min;
    anchorMax_ = max;
  });
}

void RectTransform::setPivot(Vec2 v) {
  changeLayout([&] { pivot_ = v; });
}

void RectTransform::setSizeDelta(Vec2 v) {
  changeLayout([&] { sizeDelta_ = v; });
}

UiRect RectTransform::parentRect() const {
  RectTransform* p = rectOf(transform().parent());
  return p ? p->rect() : UiRect{};
}

UiRect RectTransform::rect() const {
  UiRect p = parentRect();
  Vec2 size = mul(p.size, anchorMax_ - anchorMin_) + sizeDelta_;
  return {mul(-pivot_, size), size};
}

Vec2 RectTransform::anchorReference(const UiRect& parent) const {
  return parent.min + mul(parent.size, anchorMin_ + mul(anchorMax_ - anchorMin_, pivot_));
}

Vec2 RectTransform::anchoredPosition() const {
  Vec3 lp = transform().localPosition();
  return Vec2{lp.x, lp.y} - anchorReference(parentRect());
}

void RectTransform::setAnchoredPosition(Vec2 v) {
  Vec3 lp = transform().localPosition();
  Vec2 at = anchorReference(parentRect()) + v;
  transform().setLocalPosition({at.x, at.y, lp.z});
}

void RectTransform::worldCorners(Vec3 out[4]) const {
  UiRect r = rect();
  const Transform& t = transform();
  CornerCache& c = corners_;
  if (c.poseVersion != t.poseVersion() || !(c.rect == r)) {
    Vec2 a = r.min, b = r.max();
    c.corners[0] = t.transformPoint({a.x, a.y, 0});
    c.corners[1] = t.transformPoint({a.x, b.y, 0});
    c.corners[2] = t.transformPoint({b.x, b.y, 0});
    c.corners[3] = t.transformPoint({b.x, a.y, 0});
    c.poseVersion = t.poseVersion();
    c.rect = r;
  }
  for (int i = 0; i < 4; ++i) out[i] = c.corners[i];
}

Vec3 RectTransform::worldPointAt(Vec2 fraction) const {
  UiRect r = rect();
  Vec2 p = r.min + mul(r.size, fraction);
  return transform().transformPoint({p.x, p.y, 0});
}

bool RectTransform::containsWorldPoint(Vec2 p) const {
  Vec3 local;
  if (!localOnPlane(transform(), p, local)) return false;
  return rect().contains({local.x, local.y});
}

Vec2 RectTransform::fractionAt(Vec2 worldPoint) const {
  Vec3 local;
  if (!localOnPlane(transform(), worldPoint, local)) return {};
  UiRect r = rect();
  return {r.size.x != 0 ? (local.x - r.min.x) / r.size.x : 0.0f,
          r.size.y != 0 ? (local.y - r.min.y) / r.size.y : 0.0f};
}

}  // namespace tw
