#pragma once
// The pose an animation component writes: each clip's tracks bound once to
// the transforms they move (by path below the animated object), sampled into
// per-layer buffers, cross-faded and layered, then written out. Root tracks
// may instead become motion (a change of position and rotation per frame).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/AnimationClip.h"
#include "engine/core/Object.h"

namespace tw {

class GameObject;
class Transform;

class AnimationPose {
 public:
  // Forgets every binding (before binding again, e.g. after children changed).
  void reset();
  // Binds a clip's tracks below `root` once; returns the binding's index.
  // With `rootMotion`, the root's position and rotation tracks (path "") and
  // the clip's root speed curve become motion instead of pose. Paths that
  // lead nowhere log one warning each when `warn` is set, naming `owner`.
  int bind(GameObject& root, const std::shared_ptr<const AnimationClip>& clip, bool rootMotion,
           std::string_view owner, bool warn);
  int bindingOf(const AnimationClip* clip) const;

  void beginLayer() {}
  // Samples a binding into buffer 0 (the playing state) or 1 (the state
  // faded to) at playing time `time`; motion covers the step `from` → `to`.
  void sample(int buffer, int binding, double time, double from, double to);
  // Buffer 1 over buffer 0 by `fade`, then the layer over the pose so far by
  // `weight`. What no buffer wrote keeps the pose below it.
  void endLayer(float fade, float weight);
  // Writes the pose to the transforms (only values that changed) and keeps
  // the motion and curve values for reading. Resets for the next frame.
  void apply();

  // Root motion of the last apply, in the animated object's own axes.
  Vec3 motionPosition() const { return motionPosition_; }
  Quat motionRotation() const { return motionRotation_; }
  // Float curves by name (0 while no playing clip has the curve).
  int curveCount() const { return static_cast<int>(curveNames_.size()); }
  const std::string& curveName(int i) const { return curveNames_[static_cast<size_t>(i)]; }
  float curveValue(int i) const { return curveValues_[static_cast<size_t>(i)]; }
  int curveIndex(std::string_view name) const;

 private:
  enum class Kind : uint8_t {
    Position,
    Rotation,
    Scale,
    Active,
    Curve,
    MotionPosition,
    MotionRotation
  };
  enum : uint8_t { kBuf0 = 1, kBuf1 = 2, kPose = 4 };
  struct Slot {
    Kind kind = Kind::Position;
    Ref<Transform> target;
    int curve = -1;
    Vec3 v[3]{};
    Quat q[3]{};
    uint8_t bits = 0;
  };
  struct Binding {
    std::shared_ptr<const AnimationClip> clip;
    std::vector<int> trackSlot;  // −1: unbound or motion
    std::vector<int> curveSlot;
    int motionPositionTrack = -1;
    int motionRotationTrack = -1;
    int speedCurve = -1;
  };
  static constexpr int kMotionPositionSlot = 0;
  static constexpr int kMotionRotationSlot = 1;

  int slotFor(Kind kind, Transform* target, int curve);
  void current(const Slot& s, Vec3& v, Quat& q) const;
  void motion(const Binding& b, double from, double to, Vec3& dp, Quat& dq) const;

  std::vector<Slot> slots_;
  std::vector<Binding> bindings_;
  std::vector<std::string> curveNames_;
  std::vector<float> curveValues_;
  Vec3 motionPosition_{};
  Quat motionRotation_{};
};

}  // namespace tw
