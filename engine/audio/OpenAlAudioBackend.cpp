// Real output on OpenAL. Each voice is one OpenAL source; each clip is
// uploaded into one buffer the first time it plays and kept while the clip
// lives. OpenAL's axes are right-handed (forward is −z), ours left-handed
// (forward is +z), so z flips on the way in.
#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <vector>

#if defined(__linux__) && !defined(__ANDROID__) && !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#define TWINFORM_QUIET_ALSA 1
#endif

#include <AL/al.h>
#include <AL/alc.h>

#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioClip.h"

namespace tw {
namespace {

// OpenAL refuses a pitch of 0; this is inaudibly slow instead.
constexpr float kMinPitch = 1e-4f;

class OpenAlAudioBackend final : public AudioBackend {
 public:
  OpenAlAudioBackend(ALCdevice* device, ALCcontext* context, std::vector<ALuint> sources)
      : device_(device), context_(context), sources_(std::move(sources)), clips_(sources_.size()) {}

  // Teardown runs from the inside out. OpenAL refuses to delete a buffer that is still attached to
  // a source, so the sources are stopped, detached and deleted first. The context must not be
  // current when it is destroyed, and the device closes last because the context lives on it.
  ~OpenAlAudioBackend() override {
    alcMakeContextCurrent(context_);
    for (ALuint s : sources_) {
      alSourceStop(s);
      alSourcei(s, AL_BUFFER, 0);
    }
    alDeleteSources(static_cast<ALsizei>(sources_.size()), sources_.data());
    for (auto& [clip, entry] : buffers_) alDeleteBuffers(1, &entry.buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context_);
    alcCloseDevice(device_);
  }

  const char* name() const override { return "openal"; }
  int voiceCount() const override { return static_cast<int>(sources_.size()); }

  // Stops and detaches before anything else, because OpenAL rejects a buffer change on a playing
  // source. The old clip is let go only after its buffer is off the source. With a null clip or a
  // failed upload the voice stays stopped and holds nothing.
  void start(int voice, std::shared_ptr<const AudioClip> clip, double offset,
             const VoiceParams& params) override {
    ALuint s = sources_[static_cast<size_t>(voice)];
    alSourceStop(s);
    alSourcei(s, AL_BUFFER, 0);
    auto& held = clips_[static_cast<size_t>(voice)];
    held.reset();
    if (!clip) return;
    ALuint buffer = bufferFor(clip);
    if (!buffer) return;
    alSourcei(s, AL_BUFFER, static_cast<ALint>(buffer));
    held = std::move(clip);
    apply(s, params);
    // Set before the play call, so that the first sample heard is already the one at the offset.
    if (offset > 0) alSourcef(s, AL_SEC_OFFSET, static_cast<float>(offset));
    alSourcePlay(s);
  }

  void stop(int voice) override {
    ALuint s = sources_[static_cast<size_t>(voice)];
    alSourceStop(s);
    alSourcei(s, AL_BUFFER, 0);
    clips_[static_cast<size_t>(voice)].reset();
  }

  // The state is checked first because alSourcePlay on a source that already plays restarts it
  // from the beginning, and on a stopped one would start it afresh. Resuming therefore touches
  // paused voices only.
  void setPaused(int voice, bool paused) override {
    ALuint s = sources_[static_cast<size_t>(voice)];
    ALint st = stateOf(s);
    if (paused && st == AL_PLAYING) alSourcePause(s);
    if (!paused && st == AL_PAUSED) alSourcePlay(s);
  }

  void setParams(int voice, const VoiceParams& params) override {
    apply(sources_[static_cast<size_t>(voice)], params);
  }

  void seek(int voice, double seconds) override {
    alSourcef(sources_[static_cast<size_t>(voice)], AL_SEC_OFFSET,
              static_cast<float>(std::max(0.0, seconds)));
  }

  VoiceState state(int voice) const override {
    ALint st = stateOf(sources_[static_cast<size_t>(voice)]);
    return st == AL_PLAYING  ? VoiceState::Playing
           : st == AL_PAUSED ? VoiceState::Paused
                             : VoiceState::Stopped;
  }

  double position(int voice) const override {
    ALfloat t = 0;
    alGetSourcef(sources_[static_cast<size_t>(voice)], AL_SEC_OFFSET, &t);
    return t;
  }

  void setListener(Vec3 position, Vec3 forward, Vec3 up) override {
    alListener3f(AL_POSITION, position.x, position.y, -position.z);
    ALfloat orientation[6] = {forward.x, forward.y, -forward.z, up.x, up.y, -up.z};
    alListenerfv(AL_ORIENTATION, orientation);
  }

  // The device moves its sources forward by itself, so frame time has no part here.
  void advance(double) override {}

 private:
  // The clip is held weakly, so that the cache does not keep it alive and bufferFor can tell when
  // it is gone.
  struct Buffer {
    std::weak_ptr<const AudioClip> clip;
    ALuint buffer = 0;
  };

  static ALint stateOf(ALuint s) {
    ALint st = AL_STOPPED;
    alGetSourcei(s, AL_SOURCE_STATE, &st);
    return st;
  }

  // Rewrites the full set of source properties, as a voice may change between positional and not.
  // A voice that is not positional sits at the listener with no rolloff, so distance never alters
  // it. The maximum distance is kept at or above the minimum: a minimum of 2 and a maximum of 1
  // give 2 and 2. Under the distance model set at creation, a minimum of 2 heard from 8 away plays
  // at 2 / (2 + 6) = 0.25 of its gain.
  static void apply(ALuint s, const VoiceParams& p) {
    alSourcef(s, AL_GAIN, std::max(0.0f, p.gain));
    alSourcef(s, AL_PITCH, std::max(kMinPitch, p.pitch));
    alSourcei(s, AL_LOOPING, p.loop ? AL_TRUE : AL_FALSE);
    if (p.positional) {
      alSourcei(s, AL_SOURCE_RELATIVE, AL_FALSE);
      alSource3f(s, AL_POSITION, p.position.x, p.position.y, -p.position.z);
      float minD = std::max(1e-3f, p.minDistance);
      alSourcef(s, AL_REFERENCE_DISTANCE, minD);
      alSourcef(s, AL_MAX_DISTANCE, std::max(minD, p.maxDistance));
      alSourcef(s, AL_ROLLOFF_FACTOR, 1.0f);
    } else {
      alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
      alSource3f(s, AL_POSITION, 0, 0, 0);
      alSourcef(s, AL_ROLLOFF_FACTOR, 0.0f);
    }
  }

  // The clip's buffer, uploading it on first use. Entries of clips that are
  // gone are deleted here: a clip that is gone is on no voice (voices hold
  // their clips), so its buffer is attached to no source.
  ALuint bufferFor(const std::shared_ptr<const AudioClip>& clip) {
    // The sweep has to come before the lookup: the map is keyed by address, and a new clip may be
    // allocated where a dead one was. Without it the new clip would find the old one's buffer.
    for (auto it = buffers_.begin(); it != buffers_.end();) {
      if (it->second.clip.expired()) {
        alDeleteBuffers(1, &it->second.buffer);
        it = buffers_.erase(it);
      } else {
        ++it;
      }
    }
    auto it = buffers_.find(clip.get());
    if (it != buffers_.end()) return it->second.buffer;
    ALuint buffer = 0;
    // Clears any error left by earlier calls, so that the check below speaks for alGenBuffers
    // alone.
    alGetError();
    alGenBuffers(1, &buffer);
    if (alGetError() != AL_NO_ERROR) return 0;
    const auto& samples = clip->samples();
    alBufferData(buffer, clip->channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16,
                 samples.data(), static_cast<ALsizei>(samples.size() * sizeof(int16_t)),
                 clip->sampleRate());
    // A failed upload is not remembered, so the next start of this clip tries again.
    if (alGetError() != AL_NO_ERROR) {
      alDeleteBuffers(1, &buffer);
      return 0;
    }
    buffers_.emplace(clip.get(), Buffer{clip, buffer});
    return buffer;
  }

  ALCdevice* device_;
  ALCcontext* context_;
  std::vector<ALuint> sources_;
  std::vector<std::shared_ptr<const AudioClip>> clips_;
  std::unordered_map<const AudioClip*, Buffer> buffers_;
};

#ifdef TWINFORM_QUIET_ALSA
// ALSA's error handler type: file, line, function, error, then printf-style.
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// The ALSA library OpenAL may use, told to keep its messages to itself. It
// stays loaded: the handler must outlive every use of it.
void quietAlsa() {
  static const bool done = [] {
    if (void* lib = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL)) {
      using SetHandler = int (*)(AlsaErrorHandler);
      if (auto set = reinterpret_cast<SetHandler>(dlsym(lib, "snd_lib_error_set_handler")))
        set(ignoreAlsaError);
    }
    return true;
  }();
  (void)done;
}
#endif

}  // namespace

void quietSoundLibraries() {
#ifdef TWINFORM_QUIET_ALSA
  setenv("ALSOFT_LOGLEVEL", "0", 0);
#endif
}

std::unique_ptr<AudioBackend> makeOpenAlAudioBackend(const std::string& device, int voices,
                                                     std::string& err) {
#ifdef TWINFORM_QUIET_ALSA
  quietAlsa();
#endif
  ALCdevice* dev = alcOpenDevice(device.empty() ? nullptr : device.c_str());
  if (!dev) {
    err = device.empty() ? "no sound output device"
                         : "sound output device '" + device + "' did not open";
    return nullptr;
  }
  ALCcontext* ctx = alcCreateContext(dev, nullptr);
  if (!ctx || !alcMakeContextCurrent(ctx)) {
    if (ctx) alcDestroyContext(ctx);
    alcCloseDevice(dev);
    err = "the sound device refused a playback context";
    return nullptr;
  }
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  // Devices cap their sources; take what is offered up to the wanted count.
  std::vector<ALuint> sources;
  sources.reserve(static_cast<size_t>(std::max(voices, 1)));
  alGetError();
  for (int i = 0; i < voices; ++i) {
    ALuint s = 0;
    alGenSources(1, &s);
    if (alGetError() != AL_NO_ERROR) break;
    sources.push_back(s);
  }
  if (sources.empty()) {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(ctx);
    alcCloseDevice(dev);
    err = "the sound device offers no playback sources";
    return nullptr;
  }
  return std::make_unique<OpenAlAudioBackend>(dev, ctx, std::move(sources));
}

}  // namespace tw
