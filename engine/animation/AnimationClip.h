#pragma once
// A key-framed clip: tracks on the transforms of an object and its children
// (by path relative to the animated object), named float curves, and events
// that call an operation by name at clip times.
//
//   { "length": 1.0, "loop": true,
//     "tracks": [ { "path": "Body/Arm", "property": "rotation",
//                   "keys": [[0, [0, 0, 0]], [0.5, [0, 90, 0]]] },
//                 { "path": "Flash", "property": "active", "keys": [[0, false], [0.2, true]] } ],
//     "curves": { "WalkSpeed": [[0, 1.5], [1, 1.5]] },
//     "events": [ { "time": 0.5, "op": "LeftFoot" }, { "time": 0.9, "op": "Hit", "arg": 2.5 } ],
//     "rootSpeedCurve": "WalkSpeed" }
//
// Properties: position, rotation (Euler degrees), scale (all local), active.
// The path "" is the animated object itself. Keys are [time, value] or
// {"time": t, "value": v}; values between keys are linear (Euler angles
// component by component, so a key pair can turn more than half a circle);
// the active flag steps. "length" defaults to the last key or event time.
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Asset.h"
#include "engine/core/Reflection.h"
#include "engine/math/Quat.h"
#include "engine/math/Vector.h"

namespace tw {

enum class TrackProperty { Position, Rotation, Scale, Active };

struct VecKey {
  double time = 0;
  Vec3 value{};
};

struct ClipTrack {
  std::string path;
  TrackProperty property = TrackProperty::Position;
  std::vector<VecKey> keys;  // active flags keep 0 or 1 in value.x
};

struct FloatKey {
  double time = 0;
  float value = 0;
};

struct FloatCurve {
  std::string name;
  std::vector<FloatKey> keys;
};

struct ClipEvent {
  double time = 0;
  std::string op;
  ArgType argType = ArgType::None;
  bool b = false;
  int i = 0;
  float f = 0;
  std::string s;
};

class AnimationClip : public Asset {
 public:
  static constexpr const char* kAssetKind = "AnimationClip";
  // Clip times closer than this count as the same time.
  static constexpr double kTimeEpsilon = 1e-6;

  using Asset::Asset;

  // Null (and `err` says where) when the data is not a clip.
  static std::shared_ptr<AnimationClip> fromJson(std::string name, const nlohmann::json& j,
                                                 std::string& err);

  double length() const { return length_; }
  bool loop() const { return loop_ && length_ > kTimeEpsilon; }
  const std::vector<ClipTrack>& tracks() const { return tracks_; }
  const std::vector<FloatCurve>& curves() const { return curves_; }
  // Sorted by time.
  const std::vector<ClipEvent>& events() const { return events_; }
  // The curve whose value moves the object forward (metres a second of clip
  // time) as root motion when the clip has no root position track; −1 if none.
  int rootSpeedCurve() const { return rootSpeedCurve_; }
  int curveIndex(std::string_view name) const;

  // A playing time (which runs past the ends when looping or backwards)
  // mapped into [0, length]: wrapped for loops, clamped otherwise.
  double localTime(double t) const;
  Vec3 sample(const ClipTrack& track, double localTime) const;
  Quat sampleRotation(const ClipTrack& track, double localTime) const;
  float sample(const FloatCurve& curve, double localTime) const;

  // Events passed while the playing time moves from `from` to `to`: forwards
  // (from, to], backwards [to, from), once per loop, in the order passed.
  template <class F>
  void forEachEventPassed(double from, double to, F&& fn) const;
  // Events at exactly a local time (a state entered there).
  template <class F>
  void forEachEventAt(double localTime, F&& fn) const {
    for (const ClipEvent& e : events_)
      if (e.time > localTime - kTimeEpsilon && e.time < localTime + kTimeEpsilon) fn(e);
  }

  // Most loops one frame's step walks through: bounds the work when a tiny
  // clip plays in a long frame.
  static constexpr int kMaxLoopsPerStep = 64;

 private:
  double length_ = 0;
  bool loop_ = false;
  std::vector<ClipTrack> tracks_;
  std::vector<FloatCurve> curves_;
  std::vector<ClipEvent> events_;
  int rootSpeedCurve_ = -1;
};

template <class F>
void AnimationClip::forEachEventPassed(double from, double to, F&& fn) const {
  if (events_.empty() || from == to) return;
  constexpr double eps = kTimeEpsilon;
  const double len = length_;
  if (!loop()) {
    double a = localTime(from), b = localTime(to);
    if (a < b) {
      for (const ClipEvent& e : events_)
        if (e.time > a + eps && e.time <= b + eps) fn(e);
    } else if (b < a) {
      for (auto it = events_.rbegin(); it != events_.rend(); ++it)
        if (it->time < a - eps && it->time >= b - eps) fn(*it);
    }
    return;
  }
  long k0 = static_cast<long>(std::floor(from / len));
  long k1 = static_cast<long>(std::floor(to / len));
  if (from < to) {
    if (k1 - k0 > kMaxLoopsPerStep) k0 = k1 - kMaxLoopsPerStep;
    // One loop before and after: an event at 0 or at the end sits on the
    // boundary that the floor can put on either side.
    for (long k = k0 - 1; k <= k1 + 1; ++k)
      for (const ClipEvent& e : events_) {
        double u = static_cast<double>(k) * len + e.time;
        if (u > from + eps && u <= to + eps) fn(e);
      }
  } else {
    if (k0 - k1 > kMaxLoopsPerStep) k0 = k1 + kMaxLoopsPerStep;
    for (long k = k0 + 1; k >= k1 - 1; --k)
      for (auto it = events_.rbegin(); it != events_.rend(); ++it) {
        double u = static_cast<double>(k) * len + it->time;
        if (u < from - eps && u >= to - eps) fn(*it);
      }
  }
}

}  // namespace tw
