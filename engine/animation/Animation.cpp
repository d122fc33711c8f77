#include "engine/animation/Animation.h"

#include <algorithm>

#include "engine/animation/AnimationEvents.h"
#include "engine/animation/AnimationSystem.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/GameObject.h"

namespace tw {
namespace {
constexpr double kEps = AnimationClip::kTimeEpsilon;
}  // namespace

bool Animation::play() {
  if (clip) return start(clip.ptr);
  for (auto& c : clips)
    if (c) return start(c.ptr);
  warnOnce("\x01none", "play: there is no clip to play");
  return false;
}

bool Animation::play(std::string_view clipName) {
  if (clip && clip.name() == clipName) return start(clip.ptr);
  for (auto& c : clips)
    if (c && c.name() == clipName) return start(c.ptr);
  warnOnce(clipName, "play: no clip named " + std::string(clipName));
  return false;
}

void Animation::stop() {
  playing_.reset();
  autoPlayPending_ = false;
}

bool Animation::isPlayingClip(std::string_view clipName) const {
  return playing_ && playing_->name() == clipName;
}

void Animation::setPlaying(bool on) {
  if (on) {
    play();
  } else {
    stop();
  }
}

void Animation::warnOnce(std::string_view key, const std::string& text) {
  for (const std::string& w : warned_)
    if (w == key) return;
  warned_.emplace_back(key);
  Log::warning(gameObject().path() + ": Animation: " + text);
}

bool Animation::start(const std::shared_ptr<AnimationClip>& c) {
  if (needsBind_) {
    pose_.reset();
    needsBind_ = false;
  }
  autoPlayPending_ = false;
  // Paths that lead nowhere are told once per clip, not at every showing.
  std::string bound = "\x02" + c->name();
  bool first = std::find(warned_.begin(), warned_.end(), bound) == warned_.end();
  if (first) warned_.push_back(bound);
  binding_ = pose_.bind(gameObject(), c, false, gameObject().path() + ": Animation", first);
  playing_ = c;
  time_ = speed < 0 ? c->length() : 0;
  from_ = time_;
  fresh_ = true;
  return true;
}

void Animation::animate(double dt) {
  if (autoPlayPending_ && playAutomatically && !playing_ &&
      (clip || std::any_of(clips.begin(), clips.end(), [](auto& c) { return bool(c); })))
    play();
  if (!playing_) return;
  // The clip stays alive while its events run, even if one of them stops it.
  std::shared_ptr<const AnimationClip> keep = playing_;
  const AnimationClip& c = *keep;
  // Events are collected only here, from the clip kept alive above, and the
  // list is sized here rather than in play(), which an event may call.
  if (events_.capacity() < 32 + 4 * c.events().size()) events_.reserve(32 + 4 * c.events().size());
  if (fresh_) {
    fresh_ = false;
    c.forEachEventAt(c.localTime(time_), [this](const ClipEvent& e) { events_.push_back(&e); });
  }
  from_ = time_;
  time_ += dt * speed;
  if (!c.loop()) time_ = std::clamp(time_, 0.0, c.length());
  c.forEachEventPassed(from_, time_, [this](const ClipEvent& e) { events_.push_back(&e); });

  pose_.beginLayer();
  pose_.sample(0, binding_, time_, from_, time_);
  pose_.endLayer(0, 1);
  pose_.apply();

  bool ended =
      !c.loop() && ((speed > 0 && time_ >= c.length() - kEps) || (speed < 0 && time_ <= kEps));
  if (ended) playing_.reset();

  // A clip played from an event starts counting its events next frame.
  for (const ClipEvent* e : events_)
    if (!fireAnimationEvent(gameObject(), *e))
      warnOnce(e->op,
               "animation event " + e->op + ": no component on the object has this operation");
  events_.clear();
}

void Animation::onEnable() {
  engine().system<AnimationSystem>().add(this);
  needsBind_ = true;
  if (!playAutomatically) return;
  // A component added from code gets its clip after this hook; it starts in
  // the animation phase instead.
  if (clip || std::any_of(clips.begin(), clips.end(), [](auto& c) { return bool(c); })) {
    play();
  } else {
    autoPlayPending_ = true;
  }
}

void Animation::onDisable() {
  if (auto* s = engine().findSystem<AnimationSystem>()) s->remove(this);
}

}  // namespace tw
