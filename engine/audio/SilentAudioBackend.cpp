// The output of headless runs and tests: nothing is heard, but every voice
// keeps its state and position as a device would, advancing by real seconds
// times its pitch, so what played and when it ended can be asserted.
#include <cmath>
#include <vector>

#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioClip.h"
#include "engine/math/Mathf.h"

namespace tw {
namespace {

class SilentAudioBackend final : public AudioBackend {
 public:
  explicit SilentAudioBackend(int voices) : voices_(static_cast<size_t>(voices > 0 ? voices : 1)) {}

  const char* name() const override { return "silent"; }
  int voiceCount() const override { return static_cast<int>(voices_.size()); }

  void start(int voice, std::shared_ptr<const AudioClip> clip, double offset,
             const VoiceParams& params) override {
    Voice& v = voices_[static_cast<size_t>(voice)];
    v.clip = std::move(clip);
    v.params = params;
    v.length = v.clip ? v.clip->length() : 0;
    v.position = 0;
    v.state = v.clip ? VoiceState::Playing : VoiceState::Stopped;
    place(v, offset);
  }

  void stop(int voice) override {
    Voice& v = voices_[static_cast<size_t>(voice)];
    v.clip.reset();
    v.state = VoiceState::Stopped;
    v.position = 0;
  }

  void setPaused(int voice, bool paused) override {
    Voice& v = voices_[static_cast<size_t>(voice)];
    if (v.state == VoiceState::Stopped) return;
    v.state = paused ? VoiceState::Paused : VoiceState::Playing;
  }

  void setParams(int voice, const VoiceParams& params) override {
    voices_[static_cast<size_t>(voice)].params = params;
  }

  void seek(int voice, double seconds) override {
    Voice& v = voices_[static_cast<size_t>(voice)];
    if (v.state != VoiceState::Stopped) place(v, seconds);
  }

  VoiceState state(int voice) const override { return voices_[static_cast<size_t>(voice)].state; }
  double position(int voice) const override { return voices_[static_cast<size_t>(voice)].position; }

  void setListener(Vec3, Vec3, Vec3) override {}

  void advance(double realSeconds) override {
    if (realSeconds <= 0) return;
    for (Voice& v : voices_) {
      if (v.state != VoiceState::Playing) continue;
      double pitch = v.params.pitch > 0 ? v.params.pitch : 0;
      place(v, v.position + realSeconds * pitch);
    }
  }

 private:
  struct Voice {
    std::shared_ptr<const AudioClip> clip;
    VoiceParams params;
    VoiceState state = VoiceState::Stopped;
    double position = 0;
    double length = 0;
  };

  // Puts the voice at `t` seconds into its clip: wrapped when it loops,
  // stopped when a clip that does not loop has run out. The end counts as
  // reached within the clock tolerance of real time, so summed float frame
  // times do not keep a clip alive for an extra frame.
  static void place(Voice& v, double t) {
    if (t < 0) t = 0;
    double pitch = v.params.pitch > 0 ? v.params.pitch : 0;
    double slack = mathf::kClockEpsilon * (pitch > 0 ? pitch : 1);
    if (v.length <= 0) {
      v.state = VoiceState::Stopped;
      v.position = 0;
      v.clip.reset();
      return;
    }
    if (t >= v.length - slack) {
      if (!v.params.loop) {
        v.state = VoiceState::Stopped;
        v.position = 0;
        v.clip.reset();
        return;
      }
      t = std::fmod(t, v.length);
      if (t >= v.length - slack) t = 0;
    }
    v.position = t;
  }

  std::vector<Voice> voices_;
};

}  // namespace

std::unique_ptr<AudioBackend> makeSilentAudioBackend(int voices) {
  return std::make_unique<SilentAudioBackend>(voices);
}

}  // namespace tw
