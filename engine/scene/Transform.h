#pragma once
// Position, rotation and scale relative to the parent, and the hierarchy.
#include <cstdint>
#include <vector>

#include "engine/math/Quat.h"
#include "engine/math/Vector.h"
#include "engine/scene/Component.h"

namespace tw {

enum class Space { World, Self };

class Transform : public Component {
 public:
  // World pose.
  Vec3 position() const;
  void setPosition(Vec3 p);
  Quat rotation() const;
  void setRotation(Quat q);
  void setPositionAndRotation(Vec3 p, Quat q);
  Vec3 eulerAngles() const { return rotation().eulerAngles(); }
  void setEulerAngles(Vec3 e) { setRotation(Quat::euler(e)); }
  Vec3 lossyScale() const;

  // Pose relative to the parent.
  Vec3 localPosition() const { return localPosition_; }
  void setLocalPosition(Vec3 p);
  Quat localRotation() const { return localRotation_; }
  void setLocalRotation(Quat q);
  Vec3 localEulerAngles() const { return localRotation_.eulerAngles(); }
  void setLocalEulerAngles(Vec3 e) { setLocalRotation(Quat::euler(e)); }
  Vec3 localScale() const { return localScale_; }
  void setLocalScale(Vec3 s);

  Vec3 forward() const { return rotation() * Vec3::forward(); }
  Vec3 right() const { return rotation() * Vec3::right(); }
  Vec3 up() const { return rotation() * Vec3::up(); }
  void setForward(Vec3 f) { setRotation(Quat::lookRotation(f)); }

  // Points go through scale, rotation and position of every parent;
  // directions through rotation only; vectors through rotation and scale.
  Vec3 transformPoint(Vec3 p) const;
  Vec3 inverseTransformPoint(Vec3 p) const;
  Vec3 transformDirection(Vec3 d) const { return rotation() * d; }
  Vec3 inverseTransformDirection(Vec3 d) const { return rotation().inverse() * d; }
  Vec3 transformVector(Vec3 v) const;
  Vec3 inverseTransformVector(Vec3 v) const;

  void translate(Vec3 delta, Space space = Space::Self);
  void rotate(Vec3 euler, Space space = Space::Self);
  void rotate(Vec3 axis, float angle, Space space = Space::Self);
  void rotateAround(Vec3 point, Vec3 axis, float angle);
  // Forward points at the target; a zero direction keeps the rotation.
  void lookAt(Vec3 target, Vec3 worldUp = Vec3::up());
  void lookAt(const Transform& target, Vec3 worldUp = Vec3::up()) {
    lookAt(target.position(), worldUp);
  }

  // Hierarchy.
  Transform* parent() const { return parent_; }
  // Keeps the world pose unless asked otherwise; null makes a scene root.
  void setParent(Transform* parent, bool keepWorldPose = true);
  void detachFromParent() { setParent(nullptr, true); }
  const std::vector<Transform*>& children() const { return children_; }
  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* child(int i) const;
  // A child by name, or a path "a/b" below this one.
  Transform* find(std::string_view path) const;
  Transform& root();
  bool isChildOf(const Transform& other) const;
  int siblingIndex() const;
  void setSiblingIndex(int index);
  void setAsLastSibling();

  // Set whenever this transform or a parent moves; cleared by whoever reads it
  // (the physics world syncs bodies that moved).
  bool hasChanged() const { return changed_; }
  void clearChanged() { changed_ = false; }
  // Changes whenever this transform or a parent moves, turns, scales or
  // changes parent; whatever is worked out from the world pose can be kept
  // while the version it was worked out at still holds. A new transform's
  // version is never 0, so a cache that starts at 0 is worked out first.
  uint64_t poseVersion() const { return poseVersion_; }

  TW_REFLECT(Transform, Component) {
    r.property("position", &Transform::position, &Transform::setPosition);
    r.property("eulerAngles", &Transform::eulerAngles, &Transform::setEulerAngles);
    r.property("rotation", &Transform::rotation, &Transform::setRotation);
    r.property("localPosition", &Transform::localPosition, &Transform::setLocalPosition);
    r.property("localEulerAngles", &Transform::localEulerAngles, &Transform::setLocalEulerAngles);
    r.property("localScale", &Transform::localScale, &Transform::setLocalScale);
  }

 private:
  friend class GameObject;
  friend class World;
  void markChanged();

  Vec3 localPosition_{};
  Quat localRotation_{};
  Vec3 localScale_{1, 1, 1};
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  bool changed_ = true;
  uint64_t poseVersion_ = 1;
  // The world position and rotation, each worked out (by the same arithmetic
  // as without the cache) once per pose version and read back after that.
  mutable Vec3 worldPosition_{};
  mutable Quat worldRotation_{};
  mutable uint64_t positionAt_ = 0;
  mutable uint64_t rotationAt_ = 0;
};

}  // namespace tw
