#include "engine/scene/Transform.h"

#include <algorithm>

#include "engine/scene/GameObject.h"
#include "engine/scene/World.h"

namespace tw {

// Descendants are marked as well because their world poses depend on this one. The version rises
// even if the new value equals the old, and the cost grows with the size of the subtree.
void Transform::markChanged() {
  changed_ = true;
  ++poseVersion_;
  for (Transform* c : children_) c->markChanged();
}

Vec3 Transform::position() const {
  if (!parent_) return localPosition_;
  if (positionAt_ != poseVersion_) {
    worldPosition_ = parent_->transformPoint(localPosition_);
    positionAt_ = poseVersion_;
  }
  return worldPosition_;
}

void Transform::setPosition(Vec3 p) {
  // If a parent's scale is 0 on an axis, the inverse gives 0 there, so the requested position may
  // not be reached.
  localPosition_ = parent_ ? parent_->inverseTransformPoint(p) : p;
  markChanged();
}

Quat Transform::rotation() const {
  if (!parent_) return localRotation_;
  if (rotationAt_ != poseVersion_) {
    worldRotation_ = (parent_->rotation() * localRotation_).normalized();
    rotationAt_ = poseVersion_;
  }
  return worldRotation_;
}

void Transform::setRotation(Quat q) {
  q = q.normalized();
  localRotation_ = parent_ ? (parent_->rotation().inverse() * q).normalized() : q;
  markChanged();
}

void Transform::setPositionAndRotation(Vec3 p, Quat q) {
  // As setPosition then setRotation (neither reads this transform's own
  // pose), with the children told once.
  localPosition_ = parent_ ? parent_->inverseTransformPoint(p) : p;
  q = q.normalized();
  localRotation_ = parent_ ? (parent_->rotation().inverse() * q).normalized() : q;
  markChanged();
}

// Multiplies scales axis by axis and ignores rotation. Under a parent scaled (2, 1, 1), an
// unscaled child turned 90 degrees about y still reports (2, 1, 1), though its own z axis is the
// stretched one.
Vec3 Transform::lossyScale() const {
  Vec3 s = localScale_;
  for (Transform* t = parent_; t; t = t->parent_) s = Vec3::scale(s, t->localScale_);
  return s;
}

void Transform::setLocalPosition(Vec3 p) {
  localPosition_ = p;
  markChanged();
}

void Transform::setLocalRotation(Quat q) {
  localRotation_ = q.normalized();
  markChanged();
}

void Transform::setLocalScale(Vec3 s) {
  localScale_ = s;
  markChanged();
}

// Scale first, then rotation, then position, level by level up to the root. With scale 2, no
// rotation and position (1, 0, 0), the point (3, 0, 0) becomes (7, 0, 0).
Vec3 Transform::transformPoint(Vec3 p) const {
  Vec3 r = localPosition_ + localRotation_ * Vec3::scale(localScale_, p);
  return parent_ ? parent_->transformPoint(r) : r;
}

namespace {
// A flattened axis has no inverse; 0 keeps infinities and NaN out of the stored pose.
float safeInverse(float v) {
  return v != 0 ? 1.0f / v : 0.0f;
}
Vec3 inverseScale(Vec3 v, Vec3 s) {
  return {v.x * safeInverse(s.x), v.y * safeInverse(s.y), v.z * safeInverse(s.z)};
}
}  // namespace

// Undoes the steps of transformPoint in reverse, starting at the root: (7 - 1) / 2 gives 3 again
// in the example there.
Vec3 Transform::inverseTransformPoint(Vec3 p) const {
  Vec3 local = parent_ ? parent_->inverseTransformPoint(p) : p;
  return inverseScale(localRotation_.inverse() * (local - localPosition_), localScale_);
}

Vec3 Transform::transformVector(Vec3 v) const {
  Vec3 r = localRotation_ * Vec3::scale(localScale_, v);
  return parent_ ? parent_->transformVector(r) : r;
}

Vec3 Transform::inverseTransformVector(Vec3 v) const {
  Vec3 local = parent_ ? parent_->inverseTransformVector(v) : v;
  return inverseScale(localRotation_.inverse() * local, localScale_);
}

// A Self delta is only rotated, not scaled, so the object moves by the delta's length in world
// units.
void Transform::translate(Vec3 delta, Space space) {
  setPosition(position() + (space == Space::Self ? transformDirection(delta) : delta));
}

void Transform::rotate(Vec3 euler, Space space) {
  Quat q = Quat::euler(euler);
  // Multiplying on the right turns about the object's own axes, on the left about the world's.
  if (space == Space::Self) {
    setLocalRotation(localRotation_ * q);
  } else {
    setRotation(q * rotation());
  }
}

void Transform::rotate(Vec3 axis, float angle, Space space) {
  if (space == Space::Self) {
    setLocalRotation(localRotation_ * Quat::angleAxis(angle, axis));
  } else {
    setRotation(Quat::angleAxis(angle, axis) * rotation());
  }
}

void Transform::rotateAround(Vec3 point, Vec3 axis, float angle) {
  Quat q = Quat::angleAxis(angle, axis);
  // Swings the offset from the point, then turns the object by the same amount. Half a turn about
  // y around the origin takes (2, 0, 0) to (-2, 0, 0).
  setPosition(point + q * (position() - point));
  setRotation(q * rotation());
}

void Transform::lookAt(Vec3 target, Vec3 worldUp) {
  Vec3 d = target - position();
  // Too short to have a direction (the same bound as normalized()).
  if (d.length() <= 1e-5f) return;
  setRotation(Quat::lookRotation(d, worldUp));
}

void Transform::setParent(Transform* parent, bool keepWorldPose) {
  if (parent == parent_) return;
  if (parent == this || (parent && parent->isChildOf(*this))) {
    Log::error("cannot make " + gameObject().name() + " a child of its own child");
    return;
  }
  GameObject& go = gameObject();
  if (go.destroyed_ || (parent && parent->gameObject().destroyed_)) {
    Log::error("cannot re-parent " + go.name() + ": it or its new parent is being destroyed");
    return;
  }
  Scene* oldScene = go.scene_;
  // A scene object moved under a template's part would silently become part
  // of the template.
  if (oldScene && parent && !parent->gameObject().scene_) {
    Log::error("cannot make " + go.name() + " a child of a template's part");
    return;
  }
  Vec3 wp = position();
  Quat wr = rotation();
  Vec3 ws = lossyScale();
  World* world = go.world();
  if (parent_) {
    auto& sib = parent_->children_;
    sib.erase(std::find(sib.begin(), sib.end(), this));
  } else if (world && oldScene) {
    world->detachRoot(go);
  }
  parent_ = parent;
  if (parent_) {
    parent_->children_.push_back(this);
    go.setSceneTree(parent_->gameObject().scene_);
  } else if (world && oldScene) {
    // Detached: a root of the scene it was in (template parts stay loose).
    world->attachRoot(go, oldScene);
  }
  const bool inWorld = world && go.scene_;
  if (keepWorldPose) {
    localPosition_ = parent_ ? parent_->inverseTransformPoint(wp) : wp;
    localRotation_ = parent_ ? (parent_->rotation().inverse() * wr).normalized() : wr;
    Vec3 ps = parent_ ? parent_->lossyScale() : Vec3::one();
    localScale_ = inverseScale(ws, ps);
  }
  markChanged();
  // Activity in the hierarchy follows the new parent.
  bool before = go.activeInHierarchy();
  bool after = go.activeSelf() && (!parent_ || parent_->gameObject().activeInHierarchy());
  if (before != after) {
    if (inWorld) {
      world->onActiveChanged(go);
    } else {
      go.activeInHierarchy_ = false;  // outside a scene nothing is active
    }
  }
}

Transform* Transform::child(int i) const {
  return i >= 0 && i < childCount() ? children_[static_cast<size_t>(i)] : nullptr;
}

// Takes the first child with a matching name at each level and does not go back: if two children
// are named "a" and only the second has a "b", "a/b" gives null. An empty path gives this
// transform.
Transform* Transform::find(std::string_view path) const {
  const Transform* t = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* c : t->children_) {
      if (c->gameObject().name() == part) {
        next = c;
        break;
      }
    }
    if (!next) return nullptr;
    t = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<Transform*>(t);
}

Transform& Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return *t;
}

// Counts a transform as a child of itself.
bool Transform::isChildOf(const Transform& other) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == &other) return true;
  return false;
}

int Transform::siblingIndex() const {
  if (!parent_) {
    Scene* s = gameObject().scene();
    // A loose object has no sibling list, so it reports 0.
    if (!s) return 0;
    auto& r = s->roots();
    return static_cast<int>(std::find(r.begin(), r.end(), &gameObject()) - r.begin());
  }
  auto& c = parent_->children_;
  return static_cast<int>(std::find(c.begin(), c.end(), this) - c.begin());
}

void Transform::setSiblingIndex(int index) {
  auto move = [index](auto& list, auto* item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end()) return;
    list.erase(it);
    // Clamped after the item is taken out, so the index is its final place: in A, B, C, moving A
    // to 1 gives B, A, C. Negative values put it first.
    int i = std::clamp(index, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + i, item);
  };
  if (parent_) {
    move(parent_->children_, this);
  } else if (Scene* s = gameObject().scene_) {
    // Roots keep their order in the scene: it is the order searches walk.
    move(s->roots_, &gameObject());
  }
}

void Transform::setAsLastSibling() {
  // Relies on the clamp in setSiblingIndex to turn the huge index into the last place.
  setSiblingIndex(1 << 30);
}

}  // namespace tw
