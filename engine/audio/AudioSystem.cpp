#include "engine/audio/AudioSystem.h"

#include <algorithm>
#include <chrono>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/AppSettings.h"
#include "engine/core/Log.h"
#include "engine/math/Mathf.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace tw {
namespace {
#if defined(__EMSCRIPTEN__)
// The browser's sound (WebAudio) lives on the page's main thread: the device
// opens there, in the first frame, and plays from the first user gesture.
constexpr auto kOpenPolicy = std::launch::deferred;
#else
constexpr auto kOpenPolicy = std::launch::async;
#endif
}  // namespace

AudioSystem::AudioSystem(Engine& engine) : engine_(engine) {
  backend_ = makeSilentAudioBackend(kMaxVoices);
  voiceCount_ = backend_->voiceCount();
  AppSettings& settings = engine.settings();
  if (settings.get("audio.backend") == "openal") {
    quietSoundLibraries();
    opening_ = std::async(kOpenPolicy, [device = settings.get("audio.device")] {
      Opening o;
      o.backend = makeOpenAlAudioBackend(device, kMaxVoices, o.error);
      return o;
    });
  }
}

void AudioSystem::finishOpening() {
  if (!opening_.valid()) return;
  // get waits if the opening still runs and leaves opening_ invalid, so the result is taken only
  // once.
  Opening o = opening_.get();
  if (o.backend)
    adopt(std::move(o.backend));
  else
    Log::info("sound: " + o.error + "; playing silently");
}

void AudioSystem::dropOpening() {
  if (opening_.valid()) opening_.get();  // what opened closes here
}

bool AudioSystem::useOpenAlBackend(const std::string& device) {
  finishOpening();
  if (std::string_view(backend_->name()) == "openal") return true;
  std::string err;
  auto next = makeOpenAlAudioBackend(device, kMaxVoices, err);
  if (!next) {
    Log::info("sound: " + err + "; playing silently");
    return false;
  }
  adopt(std::move(next));
  return true;
}

AudioSystem::~AudioSystem() {
  dropOpening();
  for (int i = 0; i < voiceCount_; ++i) release(i);
}

void AudioSystem::useSilentBackend() {
  dropOpening();
  if (std::string_view(backend_->name()) == "silent") return;
  adopt(makeSilentAudioBackend(kMaxVoices));
}

void AudioSystem::useBackend(std::unique_ptr<AudioBackend> next) {
  dropOpening();
  adopt(std::move(next));
}

// Carries each running sound to the same voice index at its current position, with paused ones
// staying paused. Ended sounds and those beyond the new voice count are released on the old
// backend. A null next changes nothing.
void AudioSystem::adopt(std::unique_ptr<AudioBackend> next) {
  if (!next) return;
  int count = std::min(kMaxVoices, next->voiceCount());
  for (int i = 0; i < voiceCount_; ++i) {
    if (!inUse(i)) {
      release(i);
      continue;
    }
    VoiceState st = backend_->state(i);
    double at = backend_->position(i);
    if (i >= count) {
      release(i);
      continue;
    }
    next->start(i, voices_[i].clip, at, voices_[i].params);
    if (st == VoiceState::Paused) next->setPaused(i, true);
    // Only the old backend's playback ends here; release would also clear the record in voices_,
    // which the new backend's voice still needs.
    backend_->stop(i);
  }
  backend_ = std::move(next);
  voiceCount_ = count;
}

// A voice also counts as free once its owner is gone, even if the backend still plays it.
bool AudioSystem::inUse(int i) const {
  return voices_[i].clip && backend_->state(i) != VoiceState::Stopped && voices_[i].owner.get();
}

int AudioSystem::voicesInUse() const {
  int n = 0;
  for (int i = 0; i < voiceCount_; ++i) n += inUse(i) ? 1 : 0;
  return n;
}

void AudioSystem::release(int i) {
  Voice& v = voices_[i];
  if (v.clip) backend_->stop(i);
  v.clip.reset();
  v.owner.reset();
  v.oneShot = false;
}

int AudioSystem::mainVoiceOf(const AudioSource& source) const {
  for (int i = 0; i < voiceCount_; ++i)
    if (!voices_[i].oneShot && voices_[i].clip && voices_[i].owner == &source) return i;
  return -1;
}

// A free voice, or else the oldest one-shot, or else the oldest of all:
// a new sound matters more than the tail of an old one.
int AudioSystem::freeVoice() {
  int oldestShot = -1, oldest = -1;
  for (int i = 0; i < voiceCount_; ++i) {
    if (!inUse(i)) {
      release(i);
      return i;
    }
    if (voices_[i].oneShot && (oldestShot < 0 || voices_[i].order < voices_[oldestShot].order))
      oldestShot = i;
    if (oldest < 0 || voices_[i].order < voices_[oldest].order) oldest = i;
  }
  // One-shots go first even when a main clip is older: between a main clip of order 3 and a
  // one-shot of order 7, the one-shot is taken. The result is -1 only with no voices at all.
  int taken = oldestShot >= 0 ? oldestShot : oldest;
  if (taken >= 0) {
    if (!warnedFull_) {
      warnedFull_ = true;
      Log::warning("sound: more than " + std::to_string(voiceCount_) +
                   " sounds at once; the oldest are cut short");
    }
    release(taken);
  }
  return taken;
}

VoiceParams AudioSystem::paramsFor(const AudioSource& source, float volumeScale) const {
  VoiceParams p;
  const bool held = source.holdWithGame && engine_.time().timeScale() <= kHeldTimeScale;
  p.gain = source.mute || held
               ? 0.0f
               : mathf::clamp01(source.volume) * std::max(0.0f, volumeScale) * masterVolume_;
  p.pitch = std::max(0.0f, source.pitch);
  p.minDistance = source.minDistance;
  p.maxDistance = source.maxDistance;
  float blend = mathf::clamp01(source.spatialBlend);
  if (blend > 0) {
    p.positional = true;
    Vec3 at = source.transform().position();
    // With the listener at x = 10, the object at x = 30 and a blend of 0.25, the sound sits at x =
    // 15.
    p.position = listenerPosition_ + (at - listenerPosition_) * blend;
  }
  return p;
}

bool AudioSystem::start(AudioSource& source, std::shared_ptr<const AudioClip> clip, bool oneShot,
                        float volumeScale) {
  if (!clip) return false;
  // The main clip restarts on the voice it already holds; a one-shot takes another voice, so
  // sounds can overlap.
  int i = oneShot ? -1 : mainVoiceOf(source);
  if (i >= 0) {
    release(i);
  } else {
    i = freeVoice();
    if (i < 0) return false;
  }
  Voice& v = voices_[i];
  v.owner = &source;
  v.oneShot = oneShot;
  v.volumeScale = oneShot ? volumeScale : 1.0f;
  v.order = nextOrder_++;
  v.params = paramsFor(source, v.volumeScale);
  // paramsFor does not know which kind of voice it serves, so loop is set here and again in
  // onLateFrame.
  v.params.loop = !oneShot && source.loop;
  v.clip = clip;
  backend_->start(i, std::move(clip), 0, v.params);
  return true;
}

std::shared_ptr<const AudioClip> AudioSystem::stopAll(AudioSource& source) {
  std::shared_ptr<const AudioClip> played;
  for (int i = 0; i < voiceCount_; ++i) {
    Voice& v = voices_[i];
    if (!v.clip || v.owner != &source) continue;
    // A main clip wins over one-shots as the clip to report, whatever their voice order; without
    // one, the first one-shot found is kept. Ended clips are released but not reported.
    if (backend_->state(i) != VoiceState::Stopped && (!played || !v.oneShot)) played = v.clip;
    release(i);
  }
  return played;
}

void AudioSystem::setPaused(AudioSource& source, bool paused) {
  for (int i = 0; i < voiceCount_; ++i)
    if (voices_[i].clip && voices_[i].owner == &source) backend_->setPaused(i, paused);
}

bool AudioSystem::isPlaying(const AudioSource& source) const {
  for (int i = 0; i < voiceCount_; ++i)
    if (voices_[i].clip && voices_[i].owner == &source && backend_->state(i) == VoiceState::Playing)
      return true;
  return false;
}

double AudioSystem::time(const AudioSource& source) const {
  int i = mainVoiceOf(source);
  // An ended clip can hold its voice until the next onLateFrame, so the state is checked too.
  if (i < 0 || backend_->state(i) == VoiceState::Stopped) return 0;
  return backend_->position(i);
}

void AudioSystem::seek(AudioSource& source, double seconds) {
  int i = mainVoiceOf(source);
  if (i < 0 || backend_->state(i) == VoiceState::Stopped) return;
  backend_->seek(i, std::clamp(seconds, 0.0, voices_[i].clip->length()));
}

void AudioSystem::setListener(AudioListener* listener) {
  AudioListener* current = listener_.get();
  if (current && current != listener && current->isActiveAndEnabled() && !warnedListeners_) {
    warnedListeners_ = true;
    Log::warning("sound: more than one enabled AudioListener; the one enabled last is used (" +
                 listener->gameObject().path() + ")");
  }
  listener_ = listener;
}

void AudioSystem::clearListener(AudioListener* listener) {
  // Only the current listener is cleared, so disabling an older one keeps the newer in use.
  if (listener_ == listener) listener_.reset();
}

void AudioSystem::onFrameBegin() {
  if (opening_.valid()) {
    const auto state = opening_.wait_for(std::chrono::seconds(0));
    if (state == std::future_status::ready || state == std::future_status::deferred)
      finishOpening();
  }
  backend_->advance(engine_.time().unscaledDeltaTime());
}

void AudioSystem::onLateFrame() {
  // Done before the voices, since paramsFor places them relative to listenerPosition_. With no
  // listener the last position stays in use.
  if (AudioListener* l = listener_.get()) {
    Transform& t = l->transform();
    listenerPosition_ = t.position();
    backend_->setListener(listenerPosition_, t.forward(), t.up());
  }
  for (int i = 0; i < voiceCount_; ++i) {
    Voice& v = voices_[i];
    if (!v.clip) continue;
    AudioSource* owner = v.owner.get();
    if (!owner || backend_->state(i) == VoiceState::Stopped) {
      release(i);
      continue;
    }
    VoiceParams p = paramsFor(*owner, v.volumeScale);
    p.loop = !v.oneShot && owner->loop;
    // The backend hears only of changes. The scale kept in v.volumeScale lets a one-shot follow
    // later volume changes without losing its own loudness.
    if (!(p == v.params)) {
      v.params = p;
      backend_->setParams(i, p);
    }
  }
}

}  // namespace tw
