#pragma once
// What the sound system asks of an output: a fixed set of voices, each
// playing one clip. One file per backend: OpenAL for real output, silent for
// headless runs and tests (it keeps play state and position, in real time).
#include <memory>
#include <string>

#include "engine/math/Vector.h"

namespace tw {

class AudioClip;

enum class VoiceState { Stopped, Playing, Paused };

struct VoiceParams {
  float gain = 1;   // volume after mute and a one-shot's scale, >= 0
  float pitch = 1;  // playback speed, >= 0
  bool loop = false;
  bool positional = false;
  Vec3 position{};  // world position when positional
  float minDistance = 1;
  float maxDistance = 500;

  bool operator==(const VoiceParams&) const = default;
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual const char* name() const = 0;
  // Voices are numbered 0 .. voiceCount() − 1.
  virtual int voiceCount() const = 0;

  // Starts `clip` on the voice from `offset` seconds, replacing what it played.
  virtual void start(int voice, std::shared_ptr<const AudioClip> clip, double offset,
                     const VoiceParams& params) = 0;
  // Stops the voice and lets go of its clip.
  virtual void stop(int voice) = 0;
  virtual void setPaused(int voice, bool paused) = 0;
  virtual void setParams(int voice, const VoiceParams& params) = 0;
  virtual void seek(int voice, double seconds) = 0;
  // A voice that reached the end of a clip that does not loop reads Stopped.
  virtual VoiceState state(int voice) const = 0;
  // Seconds into the clip.
  virtual double position(int voice) const = 0;

  // Left-handed world axes, as everywhere in the runtime.
  virtual void setListener(Vec3 position, Vec3 forward, Vec3 up) = 0;
  // Real seconds since the last call. A device plays on its own and ignores it.
  virtual void advance(double realSeconds) = 0;
};

std::unique_ptr<AudioBackend> makeSilentAudioBackend(int voices);
// Before a device opens: OpenAL and the ALSA library write their own errors
// to standard error (a machine with no sound card fills it with a dozen lines
// that say nothing the game's one "playing silently" line does not). Keeps a
// player's own ALSOFT_LOGLEVEL. Call on the main thread, before any
// makeOpenAlAudioBackend.
void quietSoundLibraries();

// Null with the reason in `err` when no output device opens. An empty
// `device` opens the system's default output.
std::unique_ptr<AudioBackend> makeOpenAlAudioBackend(const std::string& device, int voices,
                                                     std::string& err);

}  // namespace tw
