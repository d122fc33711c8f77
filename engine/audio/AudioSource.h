#pragma once
// A sound source on an object: plays its clip (or one-shots of any clip) on
// the engine's AudioSystem. Playing needs the source enabled on an active
// object; disabling it stops what it plays. Muting silences it but playback
// goes on, so is-playing and time keep running.
//
// With observers listening, playing, playing once and stopping something
// that played emit "sound" events {object, clip, how: play|once|stop}. A
// clip that simply runs out emits nothing.
#include <memory>

#include "engine/audio/AudioClip.h"
#include "engine/scene/Component.h"

namespace tw {

class AudioSystem;

class AudioSource : public Component {
 public:
  AssetRef<AudioClip> clip;
  bool playOnAwake = true;  // plays the clip each time the source becomes enabled
  bool loop = false;
  bool mute = false;
  float volume = 1;  // 0 .. 1
  float pitch = 1;   // playback speed; 0 or less holds playback where it is
  // 0 plays beside the listener, 1 at the object's position; values between
  // place the sound part-way from the listener to the object.
  float spatialBlend = 0;
  float minDistance = 1;    // full volume up to here, fading beyond
  float maxDistance = 500;  // no further fading beyond here
  // Silent while the game is held (a time scale of 0.01 or less: paused, an
  // offer open, the win and loss panels), as muted: playback goes on, and it
  // sounds again once the game goes on. For the world's own loops (fires,
  // engines, a missile in flight).
  bool holdWithGame = false;

  // Plays the clip from the start, replacing what the main clip played.
  void play();
  // Plays a clip over whatever plays, at volume × volumeScale; stop() and
  // pause() reach it too. It never loops.
  void playOneShot(const AssetRef<AudioClip>& oneShot, float volumeScale = 1);
  void stop();
  void pause();
  void unPause();
  // The main clip or a one-shot playing; paused sounds do not count.
  bool isPlaying() const;
  // true plays, false stops (for the runner and data).
  void setPlaying(bool on);
  // Seconds into the main clip.
  double time() const;
  void setTime(double seconds);

  void onCreate() override;
  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;

  TW_REFLECT(AudioSource, Component) {
    TW_FIELD(clip);
    TW_FIELD(playOnAwake);
    TW_FIELD(loop);
    TW_FIELD(mute);
    TW_FIELD(volume);
    TW_FIELD(pitch);
    TW_FIELD(spatialBlend);
    TW_FIELD(minDistance);
    TW_FIELD(maxDistance);
    TW_FIELD(holdWithGame);
    TW_PROPERTY("isPlaying", isPlaying, setPlaying);
    TW_PROPERTY("time", time, setTime);
    TW_OP(play);
    TW_OP(stop);
    TW_OP(pause);
    TW_OP(unPause);
  }

 private:
  bool canPlay(const char* call);
  void emitSound(const AudioClip* played, const char* how);
  void stopAndReport();

  AudioSystem* system_ = nullptr;
  bool warnedInactive_ = false;
  bool warnedNoClip_ = false;
};

}  // namespace tw
