#include "engine/audio/AudioSource.h"

#include "engine/audio/AudioSystem.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/GameObject.h"

namespace tw {

void AudioSource::onCreate() {
  system_ = &engine().system<AudioSystem>();
}

void AudioSource::onEnable() {
  if (playOnAwake && clip) play();
}

void AudioSource::onDisable() {
  stopAndReport();
}

void AudioSource::onDestroy() {
  // Stops without a report; the stop event comes from onDisable and stop.
  if (system_) system_->stopAll(*this);
}

// One warning per source: scripts often call play every frame, and one line
// is enough to find the disabled source.
bool AudioSource::canPlay(const char* call) {
  if (system_ && isActiveAndEnabled()) return true;
  if (!warnedInactive_) {
    warnedInactive_ = true;
    Log::warning(std::string("AudioSource.") + call + " on " + gameObject().path() +
                 ": the source is disabled or its object inactive");
  }
  return false;
}

void AudioSource::emitSound(const AudioClip* played, const char* how) {
  Engine& e = engine();
  // Leaves before the path and JSON are built when nobody listens.
  if (!e.hasObservers()) return;
  e.emit("sound", json{{"object", gameObject().path()},
                       {"clip", played ? played->name() : std::string()},
                       {"how", how}});
}

void AudioSource::play() {
  if (!canPlay("play")) return;
  if (!clip) {
    if (!warnedNoClip_) {
      warnedNoClip_ = true;
      Log::warning("AudioSource.play on " + gameObject().path() + ": no clip to play");
    }
    return;
  }
  // start returns false when it gets no voice, and then no event is sent.
  if (system_->start(*this, clip.ptr, false, 1.0f)) emitSound(clip.get(), "play");
}

void AudioSource::playOneShot(const AssetRef<AudioClip>& oneShot, float volumeScale) {
  if (!canPlay("playOneShot")) return;
  if (!oneShot) {
    Log::warning("AudioSource.playOneShot on " + gameObject().path() + ": no clip given");
    return;
  }
  if (system_->start(*this, oneShot.ptr, true, volumeScale)) emitSound(oneShot.get(), "once");
}

void AudioSource::stopAndReport() {
  if (!system_) return;
  // stopAll returns null when nothing was still playing or paused, so a clip that had already run
  // out causes no stop event.
  if (auto played = system_->stopAll(*this)) emitSound(played.get(), "stop");
}

void AudioSource::stop() {
  stopAndReport();
}

void AudioSource::pause() {
  if (system_) system_->setPaused(*this, true);
}

void AudioSource::unPause() {
  if (system_) system_->setPaused(*this, false);
}

bool AudioSource::isPlaying() const {
  return system_ && system_->isPlaying(*this);
}

void AudioSource::setPlaying(bool on) {
  if (on)
    play();
  else
    stop();
}

double AudioSource::time() const {
  return system_ ? system_->time(*this) : 0.0;
}

void AudioSource::setTime(double seconds) {
  if (system_) system_->seek(*this, seconds);
}

}  // namespace tw
