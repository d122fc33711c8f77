/*
 * Builds a clip from JSON and reads poses and curve values out of it at a given time. Loading goes
 * key by key through small readers into tracks, curves and events, each sorted by time. A fault in
 * the shape of the whole clip ends loading with an error and no clip, while a fault in one track,
 * curve or event drops just that one with a warning. The sampling functions lean on what loading
 * has ensured: each kept track and curve has at least one key, in time order. They don't wrap the
 * time they are given; localTime does that.
 */
#include "engine/animation/AnimationClip.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/math/Mathf.h"

namespace tw {
namespace {

using nlohmann::json;

// An unknown name leaves p untouched, so its value counts only when the result is true.
bool readTrackProperty(std::string_view s, TrackProperty& p) {
  if (s == "position" || s == "localPosition") return p = TrackProperty::Position, true;
  if (s == "rotation" || s == "localEulerAngles" || s == "eulerAngles")
    return p = TrackProperty::Rotation, true;
  if (s == "scale" || s == "localScale") return p = TrackProperty::Scale, true;
  if (s == "active") return p = TrackProperty::Active, true;
  return false;
}

// A key is [time, value] or {"time": t, "value": v}.
bool splitKey(const json& k, double& time, const json*& value, std::string& err) {
  // On success `value` points into k itself, so it can be used only while the JSON it came from is
  // alive.
  const json* t = nullptr;
  if (k.is_array() && k.size() == 2) {
    t = &k[0];
    value = &k[1];
  } else if (k.is_object() && k.contains("time") && k.contains("value")) {
    t = &k["time"];
    value = &k["value"];
  } else {
    err = "a key is [time, value] or {\"time\": t, \"value\": v}";
    return false;
  }
  if (!t->is_number() || t->get<double>() < 0) {
    err = "a key's time must be a number of at least 0";
    return false;
  }
  time = t->get<double>();
  return true;
}

// An active flag is stored in x as 0 or 1, so that all track kinds share one key type. Any number
// other than zero is on: 0.5 becomes 1.
bool readVecValue(const json& v, TrackProperty p, Vec3& out, std::string& err) {
  if (p == TrackProperty::Active) {
    if (v.is_boolean()) return out = {v.get<bool>() ? 1.0f : 0.0f, 0, 0}, true;
    if (v.is_number()) return out = {v.get<double>() != 0 ? 1.0f : 0.0f, 0, 0}, true;
    err = "an active key's value is true or false";
    return false;
  }
  if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() ||
      !v[2].is_number()) {
    err = "a key's value is [x, y, z]";
    return false;
  }
  out = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
  return true;
}

// Stable, so keys of equal time stay in the order they were written and the last of them wins in
// keyBefore. That is how a clip makes a sudden jump: with keys at 0, 1, 1 and 2, time 1 picks the
// third key.
template <class K>
void sortKeys(std::vector<K>& keys) {
  std::stable_sort(keys.begin(), keys.end(),
                   [](const K& a, const K& b) { return a.time < b.time; });
}

// Index of the last key at or before t (0 when t is before every key).
template <class K>
size_t keyBefore(const std::vector<K>& keys, double t) {
  // Finds the first key later than t and steps back one. With keys at 0, 0.5 and 1, t = 0.5 finds
  // the key at 1 and gives index 1. An empty list also gives 0, so callers must hold at least one
  // key.
  auto it = std::upper_bound(keys.begin(), keys.end(), t,
                             [](double x, const K& k) { return x < k.time; });
  return it == keys.begin() ? 0 : static_cast<size_t>(it - keys.begin()) - 1;
}

}  // namespace

std::shared_ptr<AnimationClip> AnimationClip::fromJson(std::string name, const json& j,
                                                       std::string& err) {
  if (!j.is_object()) {
    err = "clip " + name + ": not a JSON object";
    return nullptr;
  }
  auto clip = std::make_shared<AnimationClip>(name);
  auto warn = [&](const std::string& what) { Log::warning("clip " + name + ": " + what); };
  double lastTime = 0;

  if (j.contains("loop")) {
    if (!j["loop"].is_boolean()) {
      err = "clip " + name + ": \"loop\" must be true or false";
      return nullptr;
    }
    clip->loop_ = j["loop"].get<bool>();
  }

  if (j.contains("tracks")) {
    const json& tracks = j["tracks"];
    if (!tracks.is_array()) {
      err = "clip " + name + ": \"tracks\" must be a list";
      return nullptr;
    }
    for (size_t ti = 0; ti < tracks.size(); ++ti) {
      const json& tj = tracks[ti];
      std::string where = "track " + std::to_string(ti);
      ClipTrack track;
      // The tests run left to right, so the text is fetched only once it is known to be one. The
      // last of them also fills track.property, which decides below how key values are read.
      if (!tj.is_object() || !tj.contains("property") || !tj["property"].is_string() ||
          !readTrackProperty(tj["property"].get<std::string>(), track.property)) {
        warn(where + ": \"property\" must be position, rotation, scale or active; skipped");
        continue;
      }
      if (tj.contains("path")) {
        if (!tj["path"].is_string()) {
          warn(where + ": \"path\" must be a text; skipped");
          continue;
        }
        track.path = tj["path"].get<std::string>();
      }
      if (!tj.contains("keys") || !tj["keys"].is_array() || tj["keys"].empty()) {
        warn(where + ": needs a non-empty \"keys\" list; skipped");
        continue;
      }
      bool ok = true;
      std::string why;
      for (const json& k : tj["keys"]) {
        VecKey key;
        const json* v = nullptr;
        // splitKey must succeed first, as it is what sets v. One bad key drops the whole track.
        if (!splitKey(k, key.time, v, why) || !readVecValue(*v, track.property, key.value, why)) {
          ok = false;
          break;
        }
        track.keys.push_back(key);
        lastTime = std::max(lastTime, key.time);
      }
      if (!ok) {
        warn(where + ": " + why + "; skipped");
        continue;
      }
      sortKeys(track.keys);
      clip->tracks_.push_back(std::move(track));
    }
  }

  if (j.contains("curves")) {
    const json& curves = j["curves"];
    if (!curves.is_object()) {
      err = "clip " + name + ": \"curves\" must be an object of name: keys";
      return nullptr;
    }
    for (auto& [cname, keys] : curves.items()) {
      FloatCurve curve;
      curve.name = cname;
      bool ok = keys.is_array() && !keys.empty();
      // The text for a missing or empty list, which skips the loop altogether; a bad key puts its
      // own reason here instead.
      std::string why = "needs a non-empty list of keys";
      for (size_t i = 0; ok && i < keys.size(); ++i) {
        FloatKey key;
        const json* v = nullptr;
        if (!splitKey(keys[i], key.time, v, why)) {
          ok = false;
        } else if (!v->is_number()) {
          why = "a curve key's value is a number";
          ok = false;
        } else {
          key.value = v->get<float>();
          curve.keys.push_back(key);
          lastTime = std::max(lastTime, key.time);
        }
      }
      if (!ok) {
        warn("curve " + cname + ": " + why + "; skipped");
        continue;
      }
      sortKeys(curve.keys);
      // A skipped curve takes no place, so indexes count only the curves that were kept.
      clip->curves_.push_back(std::move(curve));
    }
  }

  if (j.contains("events")) {
    const json& events = j["events"];
    if (!events.is_array()) {
      err = "clip " + name + ": \"events\" must be a list";
      return nullptr;
    }
    for (size_t ei = 0; ei < events.size(); ++ei) {
      const json& ej = events[ei];
      std::string where = "event " + std::to_string(ei);
      if (!ej.is_object() || !ej.contains("time") || !ej["time"].is_number() ||
          ej["time"].get<double>() < 0 || !ej.contains("op") || !ej["op"].is_string() ||
          ej["op"].get<std::string>().empty()) {
        warn(where + ": needs a \"time\" of at least 0 and an \"op\" name; skipped");
        continue;
      }
      ClipEvent e;
      e.time = ej["time"].get<double>();
      e.op = ej["op"].get<std::string>();
      if (ej.contains("arg")) {
        const json& a = ej["arg"];
        // Whole numbers are tested before numbers in general, which would take them too. A whole
        // number fills both i and f: 3 gives i = 3 and f = 3.0. A null argument counts as none
        // given.
        if (a.is_boolean()) {
          e.argType = ArgType::Bool;
          e.b = a.get<bool>();
        } else if (a.is_number_integer() || a.is_number_unsigned()) {
          e.argType = ArgType::Int;
          e.i = a.get<int>();
          e.f = static_cast<float>(e.i);
        } else if (a.is_number()) {
          e.argType = ArgType::Float;
          e.f = a.get<float>();
        } else if (a.is_string()) {
          e.argType = ArgType::String;
          e.s = a.get<std::string>();
        } else if (!a.is_null()) {
          warn(where + ": \"arg\" must be a flag, a number or a text; skipped");
          continue;
        }
      }
      lastTime = std::max(lastTime, e.time);
      clip->events_.push_back(std::move(e));
    }
    std::stable_sort(clip->events_.begin(), clip->events_.end(),
                     [](const ClipEvent& a, const ClipEvent& b) { return a.time < b.time; });
  }

  // Without a "length" the clip ends at its latest key or event. A given length wins even when
  // shorter; one that is longer holds the last values, as with a last key at 1.5 and a length of
  // 2.
  clip->length_ = lastTime;
  if (j.contains("length")) {
    if (!j["length"].is_number() || j["length"].get<double>() < 0) {
      err = "clip " + name + ": \"length\" must be a number of at least 0";
      return nullptr;
    }
    clip->length_ = j["length"].get<double>();
    if (lastTime > clip->length_ + kTimeEpsilon)
      warn("keys or events after the clip's length " + std::to_string(clip->length_) +
           " are never reached");
  }

  // Has to come after the curves are loaded, since the name is looked up among those kept.
  if (j.contains("rootSpeedCurve")) {
    const json& r = j["rootSpeedCurve"];
    clip->rootSpeedCurve_ = r.is_string() ? clip->curveIndex(r.get<std::string>()) : -1;
    if (clip->rootSpeedCurve_ < 0) warn("\"rootSpeedCurve\" names no curve of this clip; ignored");
  }
  return clip;
}

int AnimationClip::curveIndex(std::string_view name) const {
  for (size_t i = 0; i < curves_.size(); ++i)
    if (curves_[i].name == name) return static_cast<int>(i);
  return -1;
}

double AnimationClip::localTime(double t) const {
  // A clip with no length has just one moment, and dividing by its length below must not happen.
  if (length_ <= kTimeEpsilon) return 0;
  if (!loop()) return std::clamp(t, 0.0, length_);
  // floor rather than truncation keeps negative times in range for backwards play: with length 2,
  // t = 5 gives 1 and t = -0.5 gives 1.5.
  double r = t - std::floor(t / length_) * length_;
  // Within the clock tolerance of a loop's end counts as its end, so that a
  // loop sampled exactly at its length shows the last key, not the first.
  if (r < kTimeEpsilon && t > kTimeEpsilon) return length_;
  // Rounding in the line above can leave r just outside the clip.
  return std::clamp(r, 0.0, length_);
}

Vec3 AnimationClip::sample(const ClipTrack& track, double t) const {
  const auto& keys = track.keys;
  // An active flag switches early by the clock tolerance, so a frame that lands a hair before the
  // key already shows it.
  size_t i = keyBefore(keys, t + (track.property == TrackProperty::Active ? kTimeEpsilon : 0));
  // Flags are held, never blended. Times before the first key or after the last hold that key's
  // value.
  if (track.property == TrackProperty::Active || i + 1 >= keys.size() || t <= keys[i].time)
    return keys[i].value;
  const VecKey& a = keys[i];
  const VecKey& b = keys[i + 1];
  // The next key is strictly later than t here, so the divisor is above zero even with keys of
  // equal time. Keys of 10 at 1 and 20 at 3 give u = 0.25 and value 12.5 at t = 1.5.
  float u = static_cast<float>((t - a.time) / (b.time - a.time));
  return Vec3::lerpUnclamped(a.value, b.value, mathf::clamp01(u));
}

// The angles are blended as plain numbers and only then turned into a rotation, so keys of 350 and
// 10 pass through 180, not the short way round.
Quat AnimationClip::sampleRotation(const ClipTrack& track, double t) const {
  return Quat::euler(sample(track, t));
}

float AnimationClip::sample(const FloatCurve& curve, double t) const {
  const auto& keys = curve.keys;
  size_t i = keyBefore(keys, t);
  // Ends are held as for tracks, which also keeps u within 0 and 1 below.
  if (i + 1 >= keys.size() || t <= keys[i].time) return keys[i].value;
  const FloatKey& a = keys[i];
  const FloatKey& b = keys[i + 1];
  float u = static_cast<float>((t - a.time) / (b.time - a.time));
  return mathf::lerp(a.value, b.value, u);
}

}  // namespace tw
