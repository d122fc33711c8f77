// Sound sources on the silent backend: what plays, for how long, what the
// runner hears about it, and what reaches the output's voices.
#include <gtest/gtest.h>

#include "AudioTestSupport.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "support/EngineFixture.h"

namespace tw {
namespace {

using test::silentClip;

// Drives sound sources by stepping frames and checks whether they play, where they are, how many
// voices are taken and which "sound" events observers receive. A frame lasts 0.02 s unless a test
// sets another step, so a 1 s clip ends with the 50th: tests step to the frame before the end,
// look, then step once more. The fixture collects the events in a list, and the parameterized
// suites build on it. Tests of what reaches the output swap in a backend that records the last
// parameters and leaves playback to the silent one.
class AudioSourceTest : public test::EngineFixture {
 protected:
  AudioSourceTest() {
    engine_->settings().set("audio.backend", "silent");
    observer_ = engine_->addObserver([this](std::string_view type, const json& f) {
      if (type == "sound") sounds.push_back(f);
    });
  }
  // The observer writes into sounds, a member that goes before the engine held by the base
  // fixture, so it is removed first.
  ~AudioSourceTest() override { engine_->removeObserver(observer_); }

  // The clip is assigned after the component has been added; tests start playback themselves, and
  // the expected event lists count just those explicit calls. Without a parent the object sits at
  // the top of the scene.
  AudioSource* speaker(std::shared_ptr<AudioClip> clip, const std::string& name = "Speaker",
                       GameObject* parent = nullptr) {
    GameObject* o = engine_->createObject(name, parent ? &parent->transform() : nullptr);
    auto* s = o->addComponent<AudioSource>();
    s->clip = std::move(clip);
    return s;
  }
  AudioSystem& audio() { return engine_->system<AudioSystem>(); }
  // Events are compared as whole JSON objects, so an extra or missing field fails a test too.
  static json sound(const char* object, const char* clip, const char* how) {
    return json{{"object", object}, {"clip", clip}, {"how", how}};
  }

  std::vector<json> sounds;
  int observer_ = 0;
};

// ---- timing ------------------------------------------------------------------

struct TimingCase {
  double length;
  float pitch;
  double dt;
  // The frame with which the clip has ended: length / (pitch * dt), rounded up. For 0.05 s in
  // frames of 0.02 s that is 2.5, so 3.
  int framesToEnd;
};
void PrintTo(const TimingCase& c, std::ostream* os) {
  *os << c.length << " s at pitch " << c.pitch << ", frames of " << c.dt << " s";
}

class AudioTiming : public AudioSourceTest, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(AudioTiming, AClipThatDoesNotLoopEndsAfterItsLengthOverPitch) {
  const TimingCase& c = GetParam();
  setFrameDt(c.dt);
  AudioSource* s = speaker(silentClip("c", c.length));
  s->pitch = c.pitch;
  s->play();
  // Stops one frame short of the end, so that ending too early and ending too late both fail.
  frames(c.framesToEnd - 1);
  EXPECT_TRUE(s->isPlaying());
  frames();
  EXPECT_FALSE(s->isPlaying());
  // An ended source reads 0, not the clip's length, and has given its voice back.
  EXPECT_EQ(s->time(), 0.0);
  EXPECT_EQ(audio().voicesInUse(), 0);
}

// Whole multiples such as 0.3 s in steps of 0.1 s check that rounding in the summed steps does not
// cost an extra frame; 0.05 s ends in the middle of one.
INSTANTIATE_TEST_SUITE_P(
    Clips, AudioTiming,
    ::testing::Values(TimingCase{1.0, 1.0f, 0.02, 50}, TimingCase{1.0, 2.0f, 0.02, 25},
                      TimingCase{0.5, 0.5f, 0.02, 50}, TimingCase{0.3, 1.0f, 0.1, 3},
                      TimingCase{1.0, 1.5f, 1.0 / 60, 40}, TimingCase{0.05, 1.0f, 0.02, 3}));

TEST_F(AudioSourceTest, PlaybackRunsInRealTimeWhateverTheTimeScale) {
  AudioSource* s = speaker(silentClip("c", 1.0));
  // A scale of 0 stops game time, yet ten frames still move the clip by 0.2 s.
  engine_->time().setTimeScale(0);
  s->play();
  frames(10);
  EXPECT_NEAR(s->time(), 0.2, 1e-6);
  frames(39);
  EXPECT_TRUE(s->isPlaying());
  frames();
  EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioSourceTest, APausedSourceHoldsItsPlaceUntilUnpaused) {
  AudioSource* s = speaker(silentClip("c", 1.0));
  s->play();
  frames(10);
  s->pause();
  EXPECT_FALSE(s->isPlaying());
  // Two seconds pass, twice the clip's length, without moving it. The paused sound keeps its
  // voice, so it counts as in use although isPlaying is false.
  frames(100);
  EXPECT_NEAR(s->time(), 0.2, 1e-6);
  EXPECT_EQ(audio().voicesInUse(), 1);
  s->unPause();
  EXPECT_TRUE(s->isPlaying());
  // 0.8 s are left, which is 40 frames: 39 and then one more.
  frames(39);
  EXPECT_TRUE(s->isPlaying());
  frames();
  EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioSourceTest, ALoopWrapsAndEndsWithItsCycleOnceLoopingIsTurnedOff) {
  AudioSource* s = speaker(silentClip("c", 0.5));
  s->loop = true;
  s->play();
  frames(30);
  EXPECT_TRUE(s->isPlaying());
  // 30 frames make 0.6 s, which wraps at 0.5 s to 0.1 s.
  EXPECT_NEAR(s->time(), 0.1, 1e-6);
  s->loop = false;
  // The cycle under way has 0.4 s left and is played out, so the end comes after 20 frames, not at
  // once.
  frames(19);
  EXPECT_TRUE(s->isPlaying());
  frames();
  EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioSourceTest, PlayAgainRestartsFromTheBeginning) {
  AudioSource* s = speaker(silentClip("c", 1.0));
  s->play();
  frames(30);
  s->play();
  EXPECT_EQ(s->time(), 0.0);
  // The restart takes the place of the running sound instead of playing over it.
  EXPECT_EQ(audio().voicesInUse(), 1);
  frames(49);
  EXPECT_TRUE(s->isPlaying());
  frames();
  EXPECT_FALSE(s->isPlaying());
  // A restart is reported as a second play, with no stop in between.
  EXPECT_EQ(sounds,
            (std::vector<json>{sound("Speaker", "c", "play"), sound("Speaker", "c", "play")}));
}

TEST_F(AudioSourceTest, SettingTheTimeSeeksTheMainClip) {
  AudioSource* s = speaker(silentClip("c", 1.0));
  s->play();
  s->setTime(0.5);
  // The new place can be read back at once, before a frame has run.
  EXPECT_NEAR(s->time(), 0.5, 1e-9);
  // Half the clip is left: 25 frames.
  frames(24);
  EXPECT_TRUE(s->isPlaying());
  frames();
  EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioSourceTest, ZeroPitchHoldsPlaybackWithoutEndingIt) {
  AudioSource* s = speaker(silentClip("c", 0.1));
  s->pitch = 0;
  s->play();
  frames(100);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_EQ(s->time(), 0.0);
  s->pitch = 1;
  frames(1);  // the new pitch reaches the voice at the end of this frame
  // The frame before still ran at pitch 0, so the whole 0.1 s remains, which is 5 frames.
  frames(4);
  EXPECT_TRUE(s->isPlaying());
  frames();
  EXPECT_FALSE(s->isPlaying());
}

// ---- one-shots -----------------------------------------------------------------

TEST_F(AudioSourceTest, AOneShotPlaysOverTheMainClipWithoutDisturbingIt) {
  AudioSource* s = speaker(silentClip("music", 1.0));
  auto blip = silentClip("blip", 0.2);
  s->play();
  frames(10);
  s->playOneShot(blip, 0.5f);
  EXPECT_EQ(audio().voicesInUse(), 2);
  EXPECT_NEAR(s->time(), 0.2, 1e-6) << "time follows the main clip";
  // The 0.2 s one-shot ends with these ten frames and frees its voice, while the music goes on to
  // 0.4 s.
  frames(10);
  EXPECT_EQ(audio().voicesInUse(), 1);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_NEAR(s->time(), 0.4, 1e-6);
  frames(30);
  EXPECT_FALSE(s->isPlaying());
  // A one-shot is reported as "once", and its end, like the music's, brings no event.
  EXPECT_EQ(sounds, (std::vector<json>{sound("Speaker", "music", "play"),
                                       sound("Speaker", "blip", "once")}));
}

TEST_F(AudioSourceTest, OneShotsOverlapEachOtherAndCountAsPlaying) {
  AudioSource* s = speaker(nullptr);
  auto blip = silentClip("blip", 0.2);
  s->playOneShot(blip);
  frames(5);
  s->playOneShot(blip);
  EXPECT_EQ(audio().voicesInUse(), 2);
  EXPECT_EQ(s->time(), 0.0) << "no main clip";
  // The first one-shot has now run its ten frames; the second started five frames later and has
  // five to go.
  frames(5);
  EXPECT_EQ(audio().voicesInUse(), 1);
  EXPECT_TRUE(s->isPlaying());
  frames(5);
  EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioSourceTest, PitchAndPauseReachOneShotsToo) {
  AudioSource* s = speaker(nullptr);
  s->pitch = 2;
  // At pitch 2 the 0.2 s clip lasts 0.1 s, or 5 frames: 2 before the pause and 3 after it.
  s->playOneShot(silentClip("blip", 0.2));
  frames(2);
  s->pause();
  frames(50);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(audio().voicesInUse(), 1);
  s->unPause();
  frames(2);
  EXPECT_TRUE(s->isPlaying());
  frames();
  EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioSourceTest, StopEndsTheMainClipAndItsOneShotsWithOneEvent) {
  AudioSource* s = speaker(silentClip("music", 1.0));
  s->play();
  s->playOneShot(silentClip("blip", 0.5));
  frames(3);
  s->stop();
  EXPECT_FALSE(s->isPlaying());
  // Both voices are free as soon as stop returns, without waiting for a frame.
  EXPECT_EQ(audio().voicesInUse(), 0);
  s->stop();  // nothing plays: nothing to report
  frames(3);
  // The stop event names the main clip; the one-shot cut off with it gets none of its own.
  EXPECT_EQ(sounds,
            (std::vector<json>{sound("Speaker", "music", "play"), sound("Speaker", "blip", "once"),
                               sound("Speaker", "music", "stop")}));
}

TEST_F(AudioSourceTest, StoppingAPausedSourceIsReported) {
  AudioSource* s = speaker(silentClip("music", 1.0));
  s->play();
  s->pause();
  s->stop();
  // After a stop there is nothing left to resume, so this must not bring the music back.
  s->unPause();
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(sounds.back(), sound("Speaker", "music", "stop"));
}

TEST_F(AudioSourceTest, AClipRunningOutIsNotReportedAsAStop) {
  GameObject* car = engine_->createObject("Car");
  AudioSource* s = speaker(silentClip("horn", 0.1), "Horn", car);
  s->play();
  frames(10);
  EXPECT_FALSE(s->isPlaying());
  // The object is named by its path from the top, Car/Horn. The clip ran out after 5 of the 10
  // frames.
  EXPECT_EQ(sounds, (std::vector<json>{sound("Car/Horn", "horn", "play")}));
}

TEST_F(AudioSourceTest, NothingIsBuiltForEventsWithoutObservers) {
  // The destructor passes the same id to removeObserver once more.
  engine_->removeObserver(observer_);
  AudioSource* s = speaker(silentClip("c", 1.0));
  s->play();
  s->stop();
  EXPECT_TRUE(sounds.empty());
}

// ---- mute, enable, activity -------------------------------------------------------

TEST_F(AudioSourceTest, MuteSilencesButPlaybackGoesOn) {
  AudioSource* s = speaker(silentClip("c", 1.0));
  s->mute = true;
  s->play();
  frames(20);
  EXPECT_TRUE(s->isPlaying());
  s->mute = false;
  frames(10);
  // The 20 muted frames count as well: 30 frames make 0.6 s. A source that paused while muted
  // would be at 0.2 s.
  EXPECT_NEAR(s->time(), 0.6, 1e-6);
  s->mute = true;
  frames(19);
  EXPECT_TRUE(s->isPlaying());
  frames();
  EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioSourceTest, DisablingTheSourceStopsItAndEnablingPlaysOnAwakeAgain) {
  AudioSource* s = speaker(silentClip("c", 1.0));
  s->play();
  frames(5);
  s->setEnabled(false);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(audio().voicesInUse(), 0);
  EXPECT_EQ(sounds.back(), sound("Speaker", "c", "stop"));
  // Enabling starts the clip from the beginning, because playOnAwake is still on, and does not
  // resume the place it was stopped at.
  s->setEnabled(true);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_EQ(s->time(), 0.0);
  EXPECT_EQ(sounds.back(), sound("Speaker", "c", "play"));

  // Without playOnAwake the same round trip leaves the source silent.
  s->playOnAwake = false;
  s->setEnabled(false);
  s->setEnabled(true);
  EXPECT_FALSE(s->isPlaying());
}

TEST_F(AudioSourceTest, AnInactiveObjectPlaysNothingAndSaysSoOnce) {
  AudioSource* s = speaker(silentClip("c", 1.0));
  s->playOnAwake = false;
  s->play();
  s->gameObject().setActive(false);
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(sounds.back(), sound("Speaker", "c", "stop"));
  // Cleared so that the checks below see just what the two refused calls cause.
  log_.clear();
  sounds.clear();
  s->play();
  s->playOneShot(silentClip("blip", 1.0));
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(audio().voicesInUse(), 0);
  // The two refused calls, play and playOneShot, share one warning.
  EXPECT_EQ(log_.count(LogLevel::Warning), 1);
  EXPECT_TRUE(sounds.empty());
  s->gameObject().setActive(true);
  // Having warned does not leave the source refusing: it plays again once its object is active.
  s->play();
  EXPECT_TRUE(s->isPlaying());
}

TEST_F(AudioSourceTest, PlayWithoutAClipWarnsOnceAndPlaysNothing) {
  AudioSource* s = speaker(nullptr);
  s->play();
  s->play();
  EXPECT_FALSE(s->isPlaying());
  EXPECT_EQ(log_.count(LogLevel::Warning), 1);
  EXPECT_TRUE(sounds.empty());
}

TEST_F(AudioSourceTest, DestroyingTheObjectFreesItsVoices) {
  AudioSource* s = speaker(silentClip("c", 1.0));
  // Looping keeps the main clip from running out, so a freed voice can come only from the
  // destruction.
  s->loop = true;
  s->play();
  s->playOneShot(silentClip("blip", 1.0));
  engine_->destroy(&s->gameObject());
  // The object goes during this frame. From here on s must not be used, so the checks read the
  // system and the recorded events.
  frames();
  EXPECT_EQ(audio().voicesInUse(), 0);
  EXPECT_EQ(sounds.back(), sound("Speaker", "c", "stop"));
}

TEST_F(AudioSourceTest, TheRunnerReachesTheSourceByItsFieldNames) {
  AudioSource* s = speaker(silentClip("c", 1.0));
  s->playOnAwake = false;
  // The same values are read through the reflected type. A field's get returns JSON, in which the
  // clip appears as its name, and the "stop" operation is called with no arguments.
  const TypeInfo* t = typeOf<AudioSource>();
  for (const char* name : {"isPlaying", "mute", "enabled", "clip", "pitch", "volume", "time"})
    EXPECT_TRUE(t->findField(name)) << name;
  EXPECT_EQ(t->findField("isPlaying")->get(s), false);
  s->play();
  EXPECT_EQ(t->findField("isPlaying")->get(s), true);
  EXPECT_EQ(t->findField("clip")->get(s), "c");
  ASSERT_TRUE(t->findOp("stop"));
  t->findOp("stop")->call(s, {});
  EXPECT_FALSE(s->isPlaying());
}

// ---- voices ------------------------------------------------------------------------

TEST_F(AudioSourceTest, WhenEveryVoiceIsBusyTheOldestOneShotMakesRoom) {
  auto clip = silentClip("long", 10.0);
  std::vector<AudioSource*> mains;
  // Fills all voices but one with main clips, the first started being the oldest; the one-shot
  // then takes the last.
  for (int i = 0; i < AudioSystem::kMaxVoices - 1; ++i) {
    mains.push_back(speaker(clip, "S" + std::to_string(i)));
    mains.back()->play();
  }
  AudioSource* shots = speaker(nullptr, "Shots");
  shots->playOneShot(clip);
  EXPECT_EQ(audio().voicesInUse(), AudioSystem::kMaxVoices);
  // The main clips are older than the one-shot, yet it is the one that gives way.
  AudioSource* late = speaker(clip, "Late");
  late->play();
  EXPECT_TRUE(late->isPlaying());
  EXPECT_FALSE(shots->isPlaying()) << "the one-shot went first";
  EXPECT_TRUE(mains.front()->isPlaying());

  // No one-shot is left to take, so the choice falls on the main clip started first.
  AudioSource* later = speaker(clip, "Later");
  later->play();
  EXPECT_TRUE(later->isPlaying());
  EXPECT_FALSE(mains.front()->isPlaying()) << "then the oldest sound";
  // Two sounds were cut off, with one warning for both.
  EXPECT_EQ(log_.count(LogLevel::Warning), 1);
}

// What reaches the output: a backend that remembers the last parameters it
// was given, over the silent one.
class RecordingBackend : public AudioBackend {
 public:
  // Wraps a silent backend of 8 voices, which keeps the timing, so sources play and end as in the
  // other tests. The variable behind last belongs to the caller and has to live while sounds are
  // sent here.
  explicit RecordingBackend(VoiceParams* last) : inner_(makeSilentAudioBackend(8)), last_(last) {}
  const char* name() const override { return "recording"; }
  int voiceCount() const override { return inner_->voiceCount(); }
  // The starting parameters are recorded too, so a test can read them right after play, before a
  // frame runs.
  void start(int v, std::shared_ptr<const AudioClip> c, double at, const VoiceParams& p) override {
    *last_ = p;
    inner_->start(v, std::move(c), at, p);
  }
  void stop(int v) override { inner_->stop(v); }
  void setPaused(int v, bool p) override { inner_->setPaused(v, p); }
  void setParams(int v, const VoiceParams& p) override {
    *last_ = p;
    inner_->setParams(v, p);
  }
  void seek(int v, double s) override { inner_->seek(v, s); }
  VoiceState state(int v) const override { return inner_->state(v); }
  double position(int v) const override { return inner_->position(v); }
  // Not passed on: the tests look at the position in the voice's parameters, which already
  // accounts for the listener.
  void setListener(Vec3, Vec3, Vec3) override {}
  void advance(double s) override { inner_->advance(s); }

 private:
  std::unique_ptr<AudioBackend> inner_;
  VoiceParams* last_;
};

struct ParamCase {
  const char* label;
  float volume;
  bool mute;
  float oneShotScale;  // < 0: the main clip
  float pitch;
  float spatialBlend;
  // From here on the fields are what the voice must receive; those above are set on the source.
  float gain;
  float outPitch;
  bool loop;
  bool positional;
  // Compared only when positional is true, and then just x and z.
  Vec3 position;
};
void PrintTo(const ParamCase& c, std::ostream* os) {
  *os << c.label;
}

class AudioParams : public AudioSourceTest, public ::testing::WithParamInterface<ParamCase> {};

TEST_P(AudioParams, ReachTheVoice) {
  const ParamCase& c = GetParam();
  VoiceParams last;
  audio().useBackend(std::make_unique<RecordingBackend>(&last));
  GameObject* ears = engine_->createObject("Ears");
  ears->transform().setPosition({2, 0, 0});
  ears->addComponent<AudioListener>();
  frames();  // the listener's place is read at the end of a frame

  AudioSource* s = speaker(silentClip("c", 5.0));
  s->transform().setPosition({10, 0, 4});
  // Set in each case, so the one-shot's expected loop of false shows that it does not take over
  // the source's setting.
  s->loop = true;
  s->volume = c.volume;
  s->mute = c.mute;
  s->pitch = c.pitch;
  s->spatialBlend = c.spatialBlend;
  if (c.oneShotScale < 0)
    s->play();
  else
    s->playOneShot(s->clip, c.oneShotScale);
  // No frame has run since the start, so these are the values the voice was started with.
  EXPECT_FLOAT_EQ(last.gain, c.gain);
  EXPECT_FLOAT_EQ(last.pitch, c.outPitch);
  EXPECT_EQ(last.loop, c.loop);
  EXPECT_EQ(last.positional, c.positional);
  if (c.positional) {
    EXPECT_FLOAT_EQ(last.position.x, c.position.x);
    EXPECT_FLOAT_EQ(last.position.z, c.position.z);
  }

  // Nothing changed: nothing is sent again.
  last.gain = -1;
  // A gain of -1 cannot come from a source, so finding it untouched shows that no parameters were
  // sent during this frame.
  frames();
  EXPECT_EQ(last.gain, -1);

  // Changes made during a frame reach the voice at its end.
  s->mute = !c.mute;
  s->transform().setPosition({10, 0, 8});
  frames();
  float scale = c.oneShotScale < 0 ? 1 : c.oneShotScale;
  EXPECT_FLOAT_EQ(last.gain, c.mute ? std::min(c.volume, 1.0f) * scale : 0.0f);
  if (c.positional) {
    // The voice sits between listener and source by spatialBlend. The listener is at x = 2 and the
    // source 8 further on, so a blend of 0.5 gives x = 2 + 4 = 6, and z = 8 * 0.5 = 4.
    EXPECT_FLOAT_EQ(last.position.x, 2 + 8 * c.spatialBlend);
    EXPECT_FLOAT_EQ(last.position.z, 8 * c.spatialBlend);
  }
}

// The world's loops go quiet while the game is held (paused, an offer open,
// a win or loss panel) and sound again, where they have got to, once it goes
// on; other sources are not held.
TEST_F(AudioSourceTest, LoopsThatHoldWithTheGameAreSilentWhileItIsHeld) {
  VoiceParams last;
  audio().useBackend(std::make_unique<RecordingBackend>(&last));
  // Near-zero scales such as 0.01 count as held, while slow motion at 0.5 does not. A source with
  // holdWithGame off stays audible even at 0.
  struct Case {
    float timeScale;
    bool holds;
    float gain;
  } cases[] = {
      {1, true, 0.8f}, {0.5f, true, 0.8f}, {0.01f, true, 0}, {0.001f, true, 0},
      {0, true, 0},    {0, false, 0.8f},   {1, false, 0.8f},
  };
  AudioSource* s = speaker(silentClip("fire", 5.0));
  s->loop = true;
  s->volume = 0.8f;
  s->play();
  frames();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "time scale " << c.timeScale << (c.holds ? " held" : ""));
    s->holdWithGame = c.holds;
    engine_->time().setTimeScale(c.timeScale);
    // One frame is enough, since changed values reach the voice at its end. Where the gain stays
    // the same as in the case before, the recorded value simply stands.
    frames();
    EXPECT_FLOAT_EQ(last.gain, c.gain);
    // Held means a gain of 0, not a pause: the source still counts as playing.
    EXPECT_TRUE(s->isPlaying());
  }
  engine_->time().setTimeScale(1);
  // One frame before the loop and seven in it: 8 * 0.02 = 0.16 s, the silent ones included.
  EXPECT_NEAR(s->time(), 0.02 * 8, 1e-6) << "playback went on throughout";
}

// Gain is the volume, limited to 1, times the one-shot's scale: 0.8 * 0.5 = 0.4, and a volume of 3
// gives 1. Pitch below zero becomes 0. At a blend of 0.5, a listener at (2, 0, 0) and a source at
// (10, 0, 4) give (6, 0, 2).
INSTANTIATE_TEST_SUITE_P(
    Sources, AudioParams,
    ::testing::Values(
        ParamCase{"plain", 0.5f, false, -1, 1, 0, 0.5f, 1, true, false, {}},
        ParamCase{"muted", 0.5f, true, -1, 1, 0, 0, 1, true, false, {}},
        ParamCase{"loud clamps", 3.0f, false, -1, 1, 0, 1, 1, true, false, {}},
        ParamCase{
            "one-shot scaled, never loops", 0.8f, false, 0.5f, 1, 0, 0.4f, 1, false, false, {}},
        ParamCase{"negative pitch holds", 1, false, -1, -2, 0, 1, 0, true, false, {}},
        ParamCase{"fully positional", 1, false, -1, 1.5f, 1, 1, 1.5f, true, true, {10, 0, 4}},
        ParamCase{
            "half way from the listener", 1, false, -1, 1, 0.5f, 1, 1, true, true, {6, 0, 2}}),
    [](const auto& info) {
      std::string n = info.param.label;
      // Labels hold spaces, commas and hyphens, which test names may not, so they become
      // underscores.
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST_F(AudioSourceTest, MovingToAnotherBackendKeepsWhatPlaysWhereItIs) {
  AudioSource* s = speaker(silentClip("c", 1.0));
  s->play();
  frames(10);
  s->pause();
  VoiceParams last;
  // Swapped while paused at 0.2 s: the new backend must take over both the place and the pause, or
  // the sound would start by itself or from the beginning.
  audio().useBackend(std::make_unique<RecordingBackend>(&last));
  EXPECT_STREQ(audio().backendName(), "recording");
  EXPECT_FALSE(s->isPlaying());
  EXPECT_NEAR(s->time(), 0.2, 1e-6);
  s->unPause();
  // 0.8 s remain on the new backend, the same 40 frames as without the move.
  frames(39);
  EXPECT_TRUE(s->isPlaying());
  frames();
  EXPECT_FALSE(s->isPlaying());
}

}  // namespace
}  // namespace tw
