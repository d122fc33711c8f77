#pragma once
// The engine's sound: a fixed pool of voices on one backend, shared by every
// sound source. `engine.system<AudioSystem>()` makes it. Output is silent
// unless asked for: the setting "audio.backend" = "openal" (or a call to
// useOpenAlBackend) opens a device, "audio.device" names one (empty: the
// default). Headless runs and tests thus never make a sound by accident.
// When no device opens, the silent backend goes on with one info line.
// The device the setting asks for opens on another thread (a sound server
// can be slow to answer, and the first frames need not wait for it): until
// it is open the silent backend plays, and what plays moves onto the device,
// where it is, at the start of the first frame after it opened.
//
// Playback runs in real time, as a device plays: the silent backend advances
// its voices by the frame's real (unscaled) time times their pitch, at the
// start of each frame, so a clip started in one frame stops playing in the
// first frame whose real clock has passed its length / pitch. Changes to a
// source's volume, pitch, loop and position reach its voices at the end of
// the frame that made them.
#include <array>
#include <cstdint>
#include <future>
#include <memory>
#include <string>

#include "engine/audio/AudioBackend.h"
#include "engine/runtime/Engine.h"

namespace tw {

class AudioClip;
class AudioSource;
class AudioListener;

class AudioSystem : public EngineSystem {
 public:
  static constexpr int kMaxVoices = 64;
  // At or below this time scale the game is held (AudioSource::holdWithGame).
  static constexpr float kHeldTimeScale = 0.01f;

  explicit AudioSystem(Engine& engine);
  ~AudioSystem() override;

  // Moves everything that plays onto the silent backend, keeping state and
  // positions. Headless runs and tests call it (or set audio.backend).
  void useSilentBackend();
  // Moves playback onto a device; false (one info line, silent output kept)
  // when none opens. A device the setting is opening is waited for first.
  bool useOpenAlBackend(const std::string& device = {});
  // Moves playback onto any backend (a recording one in tests, say); a
  // device the setting was opening is closed again.
  void useBackend(std::unique_ptr<AudioBackend> next);
  // Waits for the device the setting is opening and moves playback onto it
  // (or logs why it did not open); nothing when none is opening.
  void finishOpening();
  const char* backendName() const { return backend_->name(); }
  // Voices that play or are paused.
  int voicesInUse() const;
  // The whole game's loudness, 0..1 (the app's volume option); it reaches
  // playing voices at the end of the frame.
  float masterVolume() const { return masterVolume_; }
  void setMasterVolume(float v) { masterVolume_ = v >= 0 && v <= 1 ? v : (v > 1 ? 1.0f : 0.0f); }

  // ---- used by AudioSource and AudioListener ----
  // Starts a clip for a source: its main voice (replacing what that played)
  // or an extra voice for a one-shot. False when no voice could be had.
  bool start(AudioSource& source, std::shared_ptr<const AudioClip> clip, bool oneShot,
             float volumeScale);
  // Stops every voice of the source; returns the clip that was playing (the
  // main one first), null when nothing was.
  std::shared_ptr<const AudioClip> stopAll(AudioSource& source);
  void setPaused(AudioSource& source, bool paused);
  // Any voice of the source playing (paused ones do not count).
  bool isPlaying(const AudioSource& source) const;
  // Seconds into the main clip; 0 when the main voice is not in use.
  double time(const AudioSource& source) const;
  void seek(AudioSource& source, double seconds);
  // Where the listener stood at the end of the last frame.
  Vec3 listenerPosition() const { return listenerPosition_; }
  void setListener(AudioListener* listener);
  void clearListener(AudioListener* listener);

  void onFrameBegin() override;
  void onLateFrame() override;

 private:
  float masterVolume_ = 1;
  struct Voice {
    Ref<AudioSource> owner;
    std::shared_ptr<const AudioClip> clip;
    VoiceParams params;
    float volumeScale = 1;
    bool oneShot = false;
    uint64_t order = 0;  // start order, for taking the oldest voice when all are busy
  };

  struct Opening {
    std::unique_ptr<AudioBackend> backend;
    std::string error;
  };
  void adopt(std::unique_ptr<AudioBackend> next);
  void dropOpening();

  bool inUse(int i) const;
  int mainVoiceOf(const AudioSource& source) const;
  int freeVoice();
  void release(int i);
  VoiceParams paramsFor(const AudioSource& source, float volumeScale) const;

  Engine& engine_;
  std::unique_ptr<AudioBackend> backend_;
  std::future<Opening> opening_;
  std::array<Voice, kMaxVoices> voices_;
  int voiceCount_ = 0;
  uint64_t nextOrder_ = 1;
  Ref<AudioListener> listener_;
  Vec3 listenerPosition_{};
  bool warnedFull_ = false;
  bool warnedListeners_ = false;
};

}  // namespace tw
