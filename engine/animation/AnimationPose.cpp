/*
 * Turns clips into transform writes through a list of slots, one for each distinct target and
 * property, named curve or kind of root motion. Binding maps a clip's tracks and curves to slots.
 * Each frame the caller samples into buffers 0 and 1 and ends the layer, repeats that for further
 * layers, then applies. Entry 2 of a slot's values gathers the layers so far, and the bits tell
 * which entries were written this frame. Bindings hold indexes into the shared slots, so a reset
 * drops both together.
 */
#include "engine/animation/AnimationPose.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace tw {

void AnimationPose::reset() {
  slots_.clear();
  bindings_.clear();
  curveNames_.clear();
  curveValues_.clear();
  motionPosition_ = {};
  motionRotation_ = {};
}

int AnimationPose::bindingOf(const AnimationClip* clip) const {
  for (size_t i = 0; i < bindings_.size(); ++i)
    if (bindings_[i].clip.get() == clip) return static_cast<int>(i);
  return -1;
}

int AnimationPose::curveIndex(std::string_view name) const {
  for (size_t i = 0; i < curveNames_.size(); ++i)
    if (curveNames_[i] == name) return static_cast<int>(i);
  return -1;
}

// Clips that move the same property of the same target share one slot, which is what lets them
// blend. A new slot is appended, so indexes handed out earlier stay valid.
int AnimationPose::slotFor(Kind kind, Transform* target, int curve) {
  for (size_t i = 0; i < slots_.size(); ++i) {
    const Slot& s = slots_[i];
    if (s.kind == kind && s.curve == curve && s.target.get() == target) return static_cast<int>(i);
  }
  Slot s;
  s.kind = kind;
  s.target = target;
  s.curve = curve;
  slots_.push_back(s);
  return static_cast<int>(slots_.size()) - 1;
}

int AnimationPose::bind(GameObject& root, const std::shared_ptr<const AnimationClip>& clip,
                        bool rootMotion, std::string_view owner, bool warn) {
  if (!clip) return -1;
  // A clip already bound returns its old index and the other arguments are ignored, so a changed
  // rootMotion takes effect only after reset().
  if (int existing = bindingOf(clip.get()); existing >= 0) return existing;
  // The motion slots must be the first two, because sample() reaches them by the fixed indexes 0
  // and 1.
  if (slots_.empty()) {
    slotFor(Kind::MotionPosition, nullptr, -1);
    slotFor(Kind::MotionRotation, nullptr, -1);
  }
  Binding b;
  b.clip = clip;
  const auto& tracks = clip->tracks();
  b.trackSlot.assign(tracks.size(), -1);
  for (size_t i = 0; i < tracks.size(); ++i) {
    const ClipTrack& t = tracks[i];
    Transform* target = t.path.empty() ? &root.transform() : root.transform().find(t.path);
    if (!target) {
      if (warn)
        Log::warning(std::string(owner) + ": clip " + clip->name() + ": no object at path \"" +
                     t.path + "\"; its track is skipped");
      continue;
    }
    if (rootMotion && t.path.empty() && t.property == TrackProperty::Position) {
      b.motionPositionTrack = static_cast<int>(i);
    } else if (rootMotion && t.path.empty() && t.property == TrackProperty::Rotation) {
      b.motionRotationTrack = static_cast<int>(i);
    } else {
      Kind k = t.property == TrackProperty::Position   ? Kind::Position
               : t.property == TrackProperty::Rotation ? Kind::Rotation
               : t.property == TrackProperty::Scale    ? Kind::Scale
                                                       : Kind::Active;
      b.trackSlot[i] = slotFor(k, target, -1);
    }
  }
  const auto& curves = clip->curves();
  b.curveSlot.assign(curves.size(), -1);
  for (size_t i = 0; i < curves.size(); ++i) {
    int ci = curveIndex(curves[i].name);
    if (ci < 0) {
      // Names and values grow in step, so one index serves both lists and the slot's curve field.
      curveNames_.push_back(curves[i].name);
      curveValues_.push_back(0);
      ci = static_cast<int>(curveNames_.size()) - 1;
    }
    b.curveSlot[i] = slotFor(Kind::Curve, nullptr, ci);
  }
  // A root position track wins over the speed curve. The curve keeps its ordinary slot, so it can
  // still be read by name.
  if (rootMotion && b.motionPositionTrack < 0) b.speedCurve = clip->rootSpeedCurve();
  bindings_.push_back(std::move(b));
  return static_cast<int>(bindings_.size()) - 1;
}

// Sums the root motion of a step piece by piece. In a loop of length 1 the step 0.8 to 1.3 splits
// into 0.8 to 1.0 and 0.0 to 0.3; subtracting the samples at 0.8 and 0.3 directly would count the
// jump back to the start as movement.
void AnimationPose::motion(const Binding& b, double from, double to, Vec3& dp, Quat& dq) const {
  dp = {};
  dq = {};
  const AnimationClip& clip = *b.clip;
  const double len = clip.length();
  if (from == to || len <= AnimationClip::kTimeEpsilon) return;
  const ClipTrack* pt = b.motionPositionTrack >= 0
                            ? &clip.tracks()[static_cast<size_t>(b.motionPositionTrack)]
                            : nullptr;
  const ClipTrack* rt = b.motionRotationTrack >= 0
                            ? &clip.tracks()[static_cast<size_t>(b.motionRotationTrack)]
                            : nullptr;
  const FloatCurve* sc =
      b.speedCurve >= 0 ? &clip.curves()[static_cast<size_t>(b.speedCurve)] : nullptr;
  if (!pt && !rt && !sc) return;
  // Each piece lies inside one pass of the clip; its move is taken in the
  // clip's own axes at the piece's start and turned by what came before.
  auto piece = [&](double a, double z) {
    Quat qa = rt ? clip.sampleRotation(*rt, a) : Quat{};
    Quat qaInv = qa.inverse();
    Vec3 d{};
    if (pt) {
      d = qaInv * (clip.sample(*pt, z) - clip.sample(*pt, a));
    } else if (sc) {
      // Mean speed times time: from 1 to 3 over half a second moves 1 forward. Played in reverse,
      // z - a is negative and the move goes backward.
      float mean = 0.5f * (clip.sample(*sc, a) + clip.sample(*sc, z));
      d = Vec3::forward() * (mean * static_cast<float>(z - a));
    }
    // The move is added before dq takes this piece's turn, since d is in the axes at the piece's
    // start.
    dp += dq * d;
    if (rt) dq = (dq * (qaInv * clip.sampleRotation(*rt, z))).normalized();
  };
  if (!clip.loop()) {
    piece(std::clamp(from, 0.0, len), std::clamp(to, 0.0, len));
    return;
  }
  constexpr double eps = AnimationClip::kTimeEpsilon;
  double t = from;
  // Bounds the walk to 65 pieces; the epsilon ends it when rounding leaves t just short of the
  // goal.
  for (int n = 0; n <= AnimationClip::kMaxLoopsPerStep && std::fabs(to - t) > eps; ++n) {
    double k = std::floor(t / len);
    if (to > t) {
      // A start on a loop boundary belongs to the next pass; otherwise the piece would be empty
      // and t would not move on.
      if ((k + 1) * len <= t + eps) k += 1;
      double end = std::min(to, (k + 1) * len);
      piece(t - k * len, end - k * len);
      t = end;
    } else {
      // Backwards, a boundary belongs to the pass before: at t = 1 with length 1, k becomes 0 and
      // the piece runs down from 1.
      if (t - k * len <= eps) k -= 1;
      double end = std::max(to, k * len);
      piece(t - k * len, end - k * len);
      t = end;
    }
  }
}

void AnimationPose::sample(int buffer, int binding, double time, double from, double to) {
  // A state without a clip writes nothing and sets no bits, so endLayer() leaves the pose below it
  // alone.
  if (binding < 0) return;
  const Binding& b = bindings_[static_cast<size_t>(binding)];
  const AnimationClip& clip = *b.clip;
  const uint8_t bit = buffer == 0 ? kBuf0 : kBuf1;
  const double lt = clip.localTime(time);
  const auto& tracks = clip.tracks();
  for (size_t i = 0; i < tracks.size(); ++i) {
    int si = b.trackSlot[i];
    if (si < 0) continue;
    Slot& s = slots_[static_cast<size_t>(si)];
    if (s.kind == Kind::Rotation) {
      s.q[buffer] = clip.sampleRotation(tracks[i], lt);
    } else {
      s.v[buffer] = clip.sample(tracks[i], lt);
    }
    s.bits |= bit;
  }
  const auto& curves = clip.curves();
  for (size_t i = 0; i < curves.size(); ++i) {
    Slot& s = slots_[static_cast<size_t>(b.curveSlot[i])];
    s.v[buffer].x = clip.sample(curves[i], lt);
    s.bits |= bit;
  }
  if (b.motionPositionTrack >= 0 || b.motionRotationTrack >= 0 || b.speedCurve >= 0) {
    Slot& sp = slots_[kMotionPositionSlot];
    Slot& sr = slots_[kMotionRotationSlot];
    motion(b, from, to, sp.v[buffer], sr.q[buffer]);
    sp.bits |= bit;
    sr.bits |= bit;
  }
}

// The base for a slot that no layer has written yet this frame: what the target holds now, or the
// neutral value for curves and motion.
void AnimationPose::current(const Slot& s, Vec3& v, Quat& q) const {
  v = {};
  q = {};
  Transform* t = s.target.get();
  switch (s.kind) {
    case Kind::Position:
      if (t) v = t->localPosition();
      break;
    case Kind::Rotation:
      if (t) q = t->localRotation();
      break;
    case Kind::Scale:
      v = t ? t->localScale() : Vec3::one();
      break;
    case Kind::Active:
      v.x = t && t->gameObject().activeSelf() ? 1.0f : 0.0f;
      break;
    case Kind::Curve:
    case Kind::MotionPosition:
    case Kind::MotionRotation:
      break;
  }
}

void AnimationPose::endLayer(float fade, float weight) {
  for (Slot& s : slots_) {
    uint8_t bits = s.bits;
    if (!(bits & (kBuf0 | kBuf1))) continue;
    // At full weight and without a fade there is nothing to blend, so buffer 0 becomes the pose as
    // it is.
    if (fade <= 0 && weight >= 1 && (bits & kBuf0)) {
      s.v[2] = s.v[0];
      s.q[2] = s.q[0];
      s.bits = kPose;
      continue;
    }
    Vec3 bv;
    Quat bq;
    if (bits & kPose) {
      bv = s.v[2];
      bq = s.q[2];
    } else {
      current(s, bv, bq);
    }
    if (s.kind == Kind::Rotation || s.kind == Kind::MotionRotation) {
      // A buffer that was not written is replaced by the pose below, so a track that only one of
      // the two states has fades to or from that pose.
      Quat a = (bits & kBuf0) ? s.q[0] : bq;
      Quat b = (bits & kBuf1) ? s.q[1] : bq;
      Quat layer = fade > 0 ? Quat::slerp(a, b, fade) : a;
      s.q[2] = weight < 1 ? Quat::slerp(bq, layer, weight) : layer;
    } else {
      Vec3 a = (bits & kBuf0) ? s.v[0] : bv;
      Vec3 b = (bits & kBuf1) ? s.v[1] : bv;
      Vec3 layer = fade > 0 ? Vec3::lerpUnclamped(a, b, fade) : a;
      // With 2 below, 10 in the layer and a weight of 0.25 the result is 4.
      s.v[2] = weight < 1 ? Vec3::lerpUnclamped(bv, layer, weight) : layer;
    }
    // Dropping the buffer bits keeps this layer's samples out of the next layer.
    s.bits = kPose;
  }
}

void AnimationPose::apply() {
  // Motion and curves start from zero, so those that no layer wrote this frame read as zero and do
  // not keep old values.
  motionPosition_ = {};
  motionRotation_ = {};
  for (float& c : curveValues_) c = 0;
  // Index loop: showing or hiding an object runs hooks that may reach back.
  for (size_t i = 0; i < slots_.size(); ++i) {
    Slot& s = slots_[i];
    if (!(s.bits & kPose)) {
      s.bits = 0;
      continue;
    }
    s.bits = 0;
    const Vec3 v = s.v[2];
    const Quat q = s.q[2];
    switch (s.kind) {
      case Kind::MotionPosition:
        motionPosition_ = v;
        continue;
      case Kind::MotionRotation:
        motionRotation_ = q;
        continue;
      case Kind::Curve:
        curveValues_[static_cast<size_t>(s.curve)] = v.x;
        continue;
      default:
        break;
    }
    Transform* t = s.target.get();
    if (!t) continue;
    switch (s.kind) {
      case Kind::Position:
        if (!(t->localPosition() == v)) t->setLocalPosition(v);
        break;
      case Kind::Rotation:
        if (!(t->localRotation() == q)) t->setLocalRotation(q);
        break;
      case Kind::Scale:
        if (!(t->localScale() == v)) t->setLocalScale(v);
        break;
      case Kind::Active: {
        // A blended flag switches at one half: fading from shown to hidden, the object stays on
        // until x falls below 0.5.
        bool on = v.x >= 0.5f;
        GameObject& go = t->gameObject();
        if (go.activeSelf() != on) go.setActive(on);
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace tw
