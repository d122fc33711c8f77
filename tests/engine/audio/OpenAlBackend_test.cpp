// The OpenAL backend on OpenAL Soft's wave-file output (no speakers needed),
// and the system's fallback to the silent backend when no device opens.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "AudioTestSupport.h"
#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/scene/GameObject.h"
#include "support/EngineFixture.h"

namespace tw {
namespace {

// Drives the audio backend and the audio system against an OpenAL device that writes a file, and
// checks how the system behaves when no device opens. The first tests address a backend by voice
// number; the later ones go through an engine, whose sources must keep their time and their
// playing or paused state as the system swaps backends. Initialising this constant before main
// puts the driver settings in the environment ahead of the first OpenAL call.
const bool kWaveOutput = test::waveOutput().ready;

// Samples are interleaved, so the integer division i / channels gives the frame, and both sides of
// a stereo frame get the same value. One second in stereo is 16000 samples: 8000 frames of two.
std::shared_ptr<AudioClip> tone(int channels, double seconds) {
  const int rate = 8000;
  std::vector<int16_t> s(static_cast<size_t>(seconds * rate) * static_cast<size_t>(channels));
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<int16_t>(8000 * std::sin(0.3 * static_cast<double>(i / channels)));
  return std::make_shared<AudioClip>("tone", rate, channels, std::move(s));
}

class OpenAlBackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kWaveOutput);
    std::string err;
    backend_ = makeOpenAlAudioBackend("", 8, err);
    if (!backend_) GTEST_SKIP() << "OpenAL wave-file output unavailable: " << err;
  }
  std::unique_ptr<AudioBackend> backend_;
};

TEST_F(OpenAlBackendTest, VoicesFollowStartPauseSeekAndStop) {
  EXPECT_STREQ(backend_->name(), "openal");
  EXPECT_EQ(backend_->voiceCount(), 8);
  // The channel count doubles as the voice number: voice 1 plays mono once, voice 2 plays stereo
  // looped.
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    auto clip = tone(channels, 30.0);
    VoiceParams p;
    p.loop = channels == 2;
    p.gain = 0.5f;
    backend_->start(channels, clip, 0, p);
    EXPECT_EQ(backend_->state(channels), VoiceState::Playing);
    backend_->setPaused(channels, true);
    EXPECT_EQ(backend_->state(channels), VoiceState::Paused);
    backend_->seek(channels, 12.5);
    EXPECT_NEAR(backend_->position(channels), 12.5, 1e-3);
    backend_->setParams(channels, p);
    backend_->setPaused(channels, false);
    EXPECT_EQ(backend_->state(channels), VoiceState::Playing);
    backend_->stop(channels);
    EXPECT_EQ(backend_->state(channels), VoiceState::Stopped);
  }
}

TEST_F(OpenAlBackendTest, AClipThatIsGoneMakesWayForANewOne) {
  // Buffers are kept per clip; a new clip at a reused address must not pick
  // up the old clip's buffer.
  for (int round = 0; round < 4; ++round) {
    // Channels alternate 1, 2, 1, 2 and each clip is a second longer than the last. The seek lands
    // half a second past the end of the previous clip: round 1 seeks to 30.5 s in a 31 s clip,
    // which round 0's 30 s buffer could not hold.
    auto clip = tone(1 + round % 2, 30.0 + round);
    VoiceParams p;
    backend_->start(0, clip, 0, p);
    backend_->setPaused(0, true);
    backend_->seek(0, 29.5 + round);
    EXPECT_NEAR(backend_->position(0), 29.5 + round, 1e-3) << round;
    backend_->stop(0);
  }
}

TEST_F(OpenAlBackendTest, PositionalVoicesAndAListenerAreAccepted) {
  VoiceParams p;
  p.positional = true;
  p.position = {3, 0, 4};
  p.minDistance = 2;
  p.maxDistance = 50;
  backend_->setListener({1, 2, 3}, {0, 0, 1}, {0, 1, 0});
  // The clip is mono because OpenAL places only mono buffers in space. The test keeps no pointer
  // to it, so the voice must play on without the caller's help.
  backend_->start(3, tone(1, 5.0), 0, p);
  EXPECT_EQ(backend_->state(3), VoiceState::Playing);
  p.positional = false;
  backend_->setParams(3, p);
  EXPECT_EQ(backend_->state(3), VoiceState::Playing);
}

class AudioSystemDevices : public test::EngineFixture {};

TEST_F(AudioSystemDevices, NoDeviceMeansTheSilentBackendAndOneInfoLine) {
  engine_->settings().set("audio.backend", "openal");
  engine_->settings().set("audio.device", "twinform-no-such-device");
  AudioSystem& audio = engine_->system<AudioSystem>();
  audio.finishOpening();
  EXPECT_STREQ(audio.backendName(), "silent");
  EXPECT_EQ(log_.count(LogLevel::Info), 1);
  EXPECT_TRUE(log_.contains("sound:"));
  EXPECT_EQ(log_.count(LogLevel::Warning) + log_.count(LogLevel::Error), 0);
}

// The device the settings name opens behind the frames: they run on the
// silent backend meanwhile, and a source that plays carries on where it is
// once a frame finds the device open (or the one line saying it did not).
TEST_F(AudioSystemDevices, TheSettingsDeviceOpensWhileFramesRun) {
  struct Case {
    const char* device;
    const char* backend;  // what plays once the opening is over
  };
  for (const Case& c : {Case{"", "openal"}, Case{"twinform-no-such-device", "silent"}}) {
    SCOPED_TRACE(c.device);
    // Each case needs a new engine and an empty log: a "sound:" line left by the first case would
    // end the second one's wait at once.
    engine_.reset();
    engine_ = std::make_unique<Engine>();
    log_.clear();
    frame_ = 0;
    engine_->settings().set("audio.backend", "openal");
    engine_->settings().set("audio.device", c.device);
    AudioSystem& audio = engine_->system<AudioSystem>();
    EXPECT_STREQ(audio.backendName(), "silent") << "the frames do not wait for the device";
    GameObject* o = engine_->createObject("Speaker");
    auto* s = o->addComponent<AudioSource>();
    s->clip = tone(1, 30.0);
    s->play();
    s->setTime(5.0);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Three ways out: the device took over, the log tells of a failed opening, or ten seconds are
    // up. Frames must keep running meanwhile, since the switch happens in one.
    while (std::string_view(audio.backendName()) == "silent" && !log_.contains("sound:") &&
           std::chrono::steady_clock::now() < until) {
      frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (std::string_view(c.backend) == "openal" && log_.contains("sound:")) {
      std::printf("no OpenAL output here: only the failed opening is checked\n");
      continue;
    }
    EXPECT_STREQ(audio.backendName(), c.backend);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_GE(s->time(), 5.0);
  }
}

TEST_F(AudioSystemDevices, WithoutTheSettingNothingOpensADevice) {
  EXPECT_STREQ(engine_->system<AudioSystem>().backendName(), "silent");
  EXPECT_EQ(log_.count(LogLevel::Info), 0);
}

TEST_F(AudioSystemDevices, SourcesMoveBetweenDeviceAndSilenceWhereTheyAre) {
  AudioSystem& audio = engine_->system<AudioSystem>();
  GameObject* o = engine_->createObject("Speaker");
  auto* s = o->addComponent<AudioSource>();
  s->clip = tone(1, 30.0);
  s->play();
  s->setTime(5.0);
  if (!audio.useOpenAlBackend()) GTEST_SKIP() << "no OpenAL output";
  EXPECT_STREQ(audio.backendName(), "openal");
  EXPECT_TRUE(s->isPlaying()) << "moved onto the device while playing";
  EXPECT_GE(s->time(), 5.0);
  // Paused and moved to 20 s while on the device, so the way back has to carry a state and a time
  // that differ from those of the way there.
  s->pause();
  s->setTime(20.0);
  audio.useSilentBackend();
  EXPECT_STREQ(audio.backendName(), "silent");
  EXPECT_FALSE(s->isPlaying());
  EXPECT_NEAR(s->time(), 20.0, 1e-3);
  s->unPause();
  frames(5);
  // Five frames add 0.1 s, 0.02 s each: on the silent backend the time follows the frames, not the
  // wall clock.
  EXPECT_NEAR(s->time(), 20.1, 1e-3);
}

}  // namespace
}  // namespace tw
