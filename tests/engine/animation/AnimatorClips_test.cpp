// What an Animator's clips do to the object: child tracks by path, events at
// clip times (forwards, backwards, looping), curves and root motion.
#include <gtest/gtest.h>

#include "engine/animation/Animator.h"
#include "engine/runtime/Engine.h"
#include "tests/engine/animation/AnimationFixture.h"

namespace tw::test {
namespace {

class AnimatorClipsTest : public AnimationFixture {};

// ---- events ----------------------------------------------------------------------

struct EventCase {
  const char* name;
  bool loop;
  double length;
  // A negative speed starts the clip at its end and runs it towards 0.
  float speed;
  double dt;
  int frames;
  std::vector<std::pair<double, const char*>> events;  // clip time, label
  // In firing order, so events that share a frame must also come in the right sequence.
  std::vector<Fired> expected;
};

class EventTimesTest : public AnimatorClipsTest, public ::testing::WithParamInterface<EventCase> {};

TEST_P(EventTimesTest, EventsFireInTheFrameThatPassesThem) {
  const EventCase& c = GetParam();
  json clip = {{"length", c.length}, {"loop", c.loop}, {"events", json::array()}};
  // The label travels as the argument of Mark, which the event probe records together with the
  // frame number.
  for (auto& [t, label] : c.events)
    clip["events"].push_back({{"time", t}, {"op", "Mark"}, {"arg", label}});
  // Replaces the fixture's 0.1 s step before the first frame runs.
  setFrameDt(c.dt);
  rig(oneClip(clip.dump(), c.speed));
  frames(c.frames);
  // Comparing the whole list also catches an event that fires twice or in a frame where none is
  // due.
  EXPECT_EQ(fired_, c.expected);
}

// An event fires in the frame whose step reaches its time, and the first frame also includes the
// starting point. With a 1 s loop and 0.25 s steps, frame 4 lands on 1.0 and fires "end", then
// "start" of the next pass; played backwards the two swap. In the 0.3 s loop, frame 2 runs from
// 0.25 to 0.5, which is 0.2 into the second pass, so it fires both "a" and "b" again. With 0.02 s
// steps, 0.3 is reached in frame 15 and 0.4 + 0.3 in frame 35.
INSTANTIATE_TEST_SUITE_P(
    Playback, EventTimesTest,
    ::testing::Values(
        EventCase{"ForwardIncludingBothEnds",
                  false,
                  1.0,
                  1,
                  0.1,
                  15,
                  {{0, "start"}, {0.5, "mid"}, {1.0, "end"}},
                  {{1, "start"}, {5, "mid"}, {10, "end"}}},
        EventCase{"LoopFiresEachEventOncePerPass",
                  true,
                  1.0,
                  1,
                  0.25,
                  12,
                  {{0, "start"}, {1.0, "end"}},
                  {{1, "start"},
                   {4, "end"},
                   {4, "start"},
                   {8, "end"},
                   {8, "start"},
                   {12, "end"},
                   {12, "start"}}},
        EventCase{"BackwardsFromTheEnd",
                  false,
                  1.0,
                  -1,
                  0.1,
                  15,
                  {{0, "start"}, {0.5, "mid"}, {1.0, "end"}},
                  {{1, "end"}, {5, "mid"}, {10, "start"}}},
        EventCase{"BackwardsLoop",
                  true,
                  1.0,
                  -1,
                  0.25,
                  8,
                  {{0, "start"}, {0.5, "mid"}, {1.0, "end"}},
                  {{1, "end"},
                   {2, "mid"},
                   {4, "start"},
                   {4, "end"},
                   {6, "mid"},
                   {8, "start"},
                   {8, "end"}}},
        EventCase{"OrderWithinOneLongFrame",
                  true,
                  0.3,
                  1,
                  0.25,
                  2,
                  {{0.1, "a"}, {0.2, "b"}},
                  {{1, "a"}, {1, "b"}, {2, "a"}, {2, "b"}}},
        EventCase{"SmallStepsHitExactTimes",
                  true,
                  0.4,
                  1,
                  0.02,
                  50,
                  {{0.3, "x"}},
                  {{15, "x"}, {35, "x"}}},
        EventCase{
            "TwoPassesInOneFrame", true, 0.1, 1, 0.2, 1, {{0.05, "x"}}, {{1, "x"}, {1, "x"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AnimatorClipsTest, EventsReachDisabledComponentsAndConvertWholeNumbers) {
  // The argument 3 is a whole number in the data while Hit takes a float, so the call depends on a
  // conversion.
  Animator* a = rig(oneClip(
      R"({"length": 1, "events": [{"time": 0.2, "op": "Hit", "arg": 3}, {"time": 0.3, "op": "Step"}]})"));
  a->gameObject().getComponent<EventProbe>()->setEnabled(false);
  frames(4);
  EXPECT_EQ(fired_, (std::vector<Fired>{{2, "Hit " + std::to_string(3.0f)}, {3, "Step"}}));
  EXPECT_EQ(log_.count(LogLevel::Error), 0);
}

TEST_F(AnimatorClipsTest, EventNoComponentHandlesWarnsOnce) {
  rig(oneClip(R"({"length": 0.5, "loop": true, "events": [{"time": 0.25, "op": "Nobody"}]})"));
  // Two seconds make four passes of the clip, so the unhandled event comes up four times for a
  // single warning.
  frames(20);
  EXPECT_EQ(log_.count(LogLevel::Warning), 1);
  EXPECT_TRUE(log_.contains("Nobody"));
}

TEST_F(AnimatorClipsTest, ReverseTriggerPlaysTheEffectBackwards) {
  // The transformation effect: forward by default, "Rev" plays it from its end.
  Animator* a = rig(R"({"parameters": [{"name": "Rev", "type": "trigger"}],
    "clips": {"Grow": {"length": 1,
      "tracks": [{"path": "Body", "property": "scale", "keys": [[0, [0, 0, 0]], [1, [2, 2, 2]]]}],
      "events": [{"time": 0.2, "op": "Mark", "arg": "early"}, {"time": 0.8, "op": "Mark", "arg": "late"}]}},
    "states": [{"name": "Forward", "clip": "Grow"}, {"name": "Back", "clip": "Grow", "speed": -1}],
    "anyState": [{"to": "Back", "conditions": [{"param": "Rev", "mode": "if"}]}]})");
  // One full second at 0.1 s a frame: 0.2 is reached in frame 2 and 0.8 in frame 8.
  frames(10);
  EXPECT_EQ(fired_, (std::vector<Fired>{{2, "early"}, {8, "late"}}));
  fired_.clear();
  a->setTrigger("Rev");
  frames();  // frame 11 enters at the end
  // The frame that takes the transition shows the clip's end without stepping back from it, so the
  // scale is still the last key's 2.
  EXPECT_NEAR(part(a, "Body").localScale().x, 2, 1e-5);
  frames(5);
  // Five frames after entry the clip is at 1 − 0.5 = 0.5 s, halfway between scale 0 and 2.
  EXPECT_NEAR(part(a, "Body").localScale().x, 1, 1e-4);
  frames(5);
  EXPECT_NEAR(part(a, "Body").localScale().x, 0, 1e-5);
  // Counted from entry in frame 11, 0.8 is reached after 0.2 s, in frame 13, and 0.2 after 0.8 s,
  // in frame 19.
  EXPECT_EQ(fired_, (std::vector<Fired>{{13, "late"}, {19, "early"}}));
}

// Swaps the animator's controller from inside an event, dropping the last
// other reference to the clip whose events are firing.
class ControllerSwapper : public Component {
 public:
  // Keeps the new controller alive until the swap.
  std::shared_ptr<AnimatorController> next;
  void Swap() {
    auto* a = gameObject().getComponent<Animator>();
    // The controller must change before play is called, because state B exists only in the new
    // one.
    a->controller = next;
    a->play("B");
  }
  TW_REFLECT(ControllerSwapper, Component) { TW_OP(Swap); }
};

TEST_F(AnimatorClipsTest, EventThatSwapsTheControllerLetsTheFrameFinish) {
  TW_REGISTER(ControllerSwapper);
  // Both events share a time and Swap comes first, so "a" is delivered from the old clip after its
  // controller has been replaced.
  Animator* a = rig(oneClip(
      R"({"length": 1, "events": [{"time": 0.1, "op": "Swap"}, {"time": 0.1, "op": "Mark", "arg": "a"}]})"));
  auto* swapper = a->gameObject().addComponent<ControllerSwapper>();
  // The first state, A, has no clip, so "b" can be recorded only if the play call made inside the
  // event took effect.
  swapper->next = controllerFrom(
      R"({"clips": {"C": {"length": 1, "events": [{"time": 0, "op": "Mark", "arg": "b"}]}},
      "states": [{"name": "A"}, {"name": "B", "clip": "C"}]})");
  frames(3);
  // The old clip finishes its events in frame 1. B starts playing in frame 2 and fires its event
  // at time 0 there.
  EXPECT_EQ(fired_, (std::vector<Fired>{{1, "a"}, {2, "b"}}));
  EXPECT_EQ(a->currentStateName(), "B");
}

// ---- tracks ----------------------------------------------------------------------

TEST_F(AnimatorClipsTest, TracksMoveChildrenByPathAndStepTheirActiveFlag) {
  // The scale track ends at 0.5 s, halfway through the clip, so the later samples check that a
  // track holds its last key. The active track has no values in between and changes exactly at its
  // keys.
  Animator* a = rig(oneClip(R"({"length": 1, "tracks": [
      {"path": "Body/Arm", "property": "position", "keys": [[0, [0, 0, 0]], [1, [2, 0, -4]]]},
      {"path": "Body/Arm", "property": "rotation", "keys": [[0, [0, 0, 0]], [1, [0, 270, 0]]]},
      {"path": "Body", "property": "scale", "keys": [[0, [1, 1, 1]], [0.5, [3, 3, 3]]]},
      {"path": "Flash", "property": "active", "keys": [[0, false], [0.3, true], [0.6, false]]}]})"));
  struct Sample {
    // Frames are counted from the start of the clip, not from the previous sample.
    int frame;
    Vec3 armPos;
    float armYaw;
    float bodyScale;
    bool flash;
  };
  // Frame 3 is 0.3 s in: the arm has gone 0.3 of the way to (2, 0, −4) and to 270°, giving 0.6,
  // −1.2 and 81°. The body's scale is 1 + 2 × 0.3 / 0.5 = 2.2, and the flash turns on at its key.
  const std::vector<Sample> samples = {
      {1, {0.2f, 0, -0.4f}, 27, 1.4f, false}, {3, {0.6f, 0, -1.2f}, 81, 2.2f, true},
      {5, {1.0f, 0, -2.0f}, 135, 3, true},    {6, {1.2f, 0, -2.4f}, 162, 3, false},
      {10, {2, 0, -4}, 270, 3, false},
  };
  int at = 0;
  for (const Sample& s : samples) {
    // Runs only the frames missing since the last sample, as the clip plays on through all of
    // them.
    frames(s.frame - at);
    at = s.frame;
    SCOPED_TRACE("frame " + std::to_string(s.frame));
    Transform& arm = part(a, "Body/Arm");
    EXPECT_NEAR(arm.localPosition().x, s.armPos.x, 1e-4);
    EXPECT_NEAR(arm.localPosition().z, s.armPos.z, 1e-4);
    // Taking the shorter way round to 270° would turn the arm backwards, to −9° in frame 1 instead
    // of 27°.
    EXPECT_NEAR(arm.localEulerAngles().y, s.armYaw, 1e-2) << "Euler keys turn past half a circle";
    EXPECT_NEAR(part(a, "Body").localScale().y, s.bodyScale, 1e-4);
    EXPECT_EQ(part(a, "Flash").gameObject().activeSelf(), s.flash);
  }
}

TEST_F(AnimatorClipsTest, TrackToAMissingPathWarnsOnceAndTheRestPlays) {
  // The rig has no "Body/Leg". The bad track comes first, so the second one moves only if the
  // first is skipped on its own.
  Animator* a = rig(oneClip(R"({"length": 1, "tracks": [
      {"path": "Body/Leg", "property": "position", "keys": [[0, [0, 0, 0]], [1, [1, 1, 1]]]},
      {"path": "Body", "property": "position", "keys": [[0, [0, 0, 0]], [1, [0, 1, 0]]]}]})"));
  frames(5);
  EXPECT_NEAR(part(a, "Body").localPosition().y, 0.5f, 1e-4);
  // Five frames have run, so the lookup does not warn again in each of them.
  EXPECT_EQ(log_.count(LogLevel::Warning), 1);
  EXPECT_TRUE(log_.contains("Body/Leg"));
}

// ---- curves and root motion ------------------------------------------------------------

TEST_F(AnimatorClipsTest, CurveDrivesTheFloatParameterOfItsName) {
  Animator* a = rig(
      R"({"parameters": [{"name": "WalkSpeed", "type": "float"}, {"name": "Stop", "type": "flag"}],
    "clips": {"Walk": {"length": 1, "loop": true, "curves": {"WalkSpeed": [[0, 1], [0.5, 2], [1, 1]]}}},
    "states": [{"name": "Walk", "clip": "Walk", "transitions": [{"to": "Idle", "conditions": [{"param": "Stop", "mode": "if"}]}]},
               {"name": "Idle"}]})");
  frames(5);
  // Half a second in, the curve is at its middle key, 2, and the parameter carries the same value.
  EXPECT_NEAR(a->getFloat("WalkSpeed"), 2, 1e-5);
  // The flag lets a caller tell a missing curve from one whose value is 0.
  bool found = false;
  EXPECT_NEAR(a->curveValue("WalkSpeed", &found), 2, 1e-5);
  EXPECT_TRUE(found);
  frames(2);
  // At 0.7 s the curve is 0.2 / 0.5 = 0.4 of the way from 2 down to 1, which is 1.6.
  EXPECT_NEAR(a->getFloat("WalkSpeed"), 1.6f, 1e-4);
  a->setBool("Stop", true);
  frames();
  // The transition has no duration, so one frame is enough to leave Walk. The parameter falls back
  // to 0 and does not keep the curve's last value.
  EXPECT_EQ(a->getFloat("WalkSpeed"), 0) << "no playing clip has the curve";
}

// The root track covers 2 units along z in a 1 s loop, so the speed is 2 units per second.
constexpr const char* kWalkForward = R"({"clips": {"Walk": {"length": 1, "loop": true,
    "tracks": [{"path": "", "property": "position", "keys": [[0, [0, 0, 0]], [1, [0, 0, 2]]]}]}},
  "states": [{"name": "Walk", "clip": "Walk"}]})";

struct RootCase {
  const char* name;
  bool probe;
  bool probeEnabled;
  int frames;
  float expectedMove;  // along the object's forward
  // Checked only in cases that add a probe.
  int expectedCalls;
};

class RootMotionTest : public AnimatorClipsTest, public ::testing::WithParamInterface<RootCase> {};

TEST_P(RootMotionTest, HookTakesTheMotionOrTheAnimatorAppliesIt) {
  const RootCase& c = GetParam();
  Animator* a = rig(kWalkForward);
  // The track moves along the object's own z. Turned by 90°, the motion must show up on world x,
  // and world z must stay 0.
  a->transform().setEulerAngles({0, 90, 0});  // forward is +x
  RootMotionProbe* probe = nullptr;
  if (c.probe) {
    probe = a->gameObject().addComponent<RootMotionProbe>();
    probe->setEnabled(c.probeEnabled);
  }
  frames(c.frames);
  // Five frames of 0.1 s at 2 units per second make 1.0. In the case of 25 frames the clip wraps
  // twice and the total must still be 5.0, with no jump back at the loop. An enabled hook takes
  // over the move, and since this probe has walk off, the object stays at 0.
  EXPECT_NEAR(a->transform().position().x, c.expectedMove, 1e-4);
  EXPECT_NEAR(a->transform().position().z, 0, 1e-4);
  // The delta and the velocity are reported the same whether the animator or a hook handles the
  // motion: 2 × 0.1 = 0.2 a frame, and 0.2 / 0.1 = 2.
  EXPECT_NEAR(a->deltaPosition().x, 0.2f, 1e-4) << "the last frame's share, in world axes";
  EXPECT_NEAR(a->velocity().x, 2, 1e-3);
  if (probe) {
    EXPECT_EQ(probe->calls, c.expectedCalls);
    // Together with the total, this shows that the calls are spread one to a frame.
    EXPECT_LE(probe->maxCallsInAFrame, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Hooks, RootMotionTest,
                         ::testing::Values(RootCase{"NoHook", false, false, 5, 1.0f, 0},
                                           RootCase{"EnabledHook", true, true, 5, 0.0f, 5},
                                           RootCase{"DisabledHook", true, false, 5, 1.0f, 0},
                                           RootCase{"AcrossLoops", false, false, 25, 5.0f, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AnimatorClipsTest, HookWalksByTheCurveInsteadOfTheClipsOwnMotion) {
  // The soldier: its hook moves it by "WalkSpeed" × frame time, and the clip's
  // root speed (twice as fast) does not add to that.
  Animator* a = rig(R"({"parameters": [{"name": "WalkSpeed", "type": "float"}],
    "clips": {"Walk": {"length": 1, "loop": true, "rootSpeedCurve": "Speed",
      "curves": {"WalkSpeed": [[0, 1.5], [1, 1.5]], "Speed": [[0, 3], [1, 3]]}}},
    "states": [{"name": "Walk", "clip": "Walk"}]})");
  auto* probe = a->gameObject().addComponent<RootMotionProbe>();
  probe->walk = true;
  frames(10);
  // The first frame's hook reads the curve value written in that frame.
  EXPECT_NEAR(a->transform().position().z, 1.5f, 1e-4);
  // The velocity describes the clip's root speed, 3, even while the hook moves the object at half
  // of that.
  EXPECT_NEAR(a->velocity().z, 3, 1e-3);

  // With its hook disabled, the animator applies the clip's root speed again: 3 units over the
  // next second.
  probe->setEnabled(false);
  Vec3 before = a->transform().position();
  frames(10);
  EXPECT_NEAR(a->transform().position().z - before.z, 3, 1e-3) << "without the hook the clip walks";
}

TEST_F(AnimatorClipsTest, RootRotationTurnsTheObject) {
  Animator* a = rig(R"({"clips": {"Turn": {"length": 1,
      "tracks": [{"path": "", "property": "rotation", "keys": [[0, [0, 0, 0]], [1, [0, 90, 0]]]},
                 {"path": "", "property": "position", "keys": [[0, [0, 0, 0]], [1, [0, 0, 0]]]}]}},
    "states": [{"name": "Turn", "clip": "Turn"}]})");
  // The full second turns the object by 90° about y, so its forward goes from +z to +x.
  frames(10);
  Vec3 f = a->transform().forward();
  EXPECT_NEAR(f.x, 1, 1e-3);
  EXPECT_NEAR(f.z, 0, 1e-3);
  frames(5);
  EXPECT_NEAR(a->transform().forward().x, 1, 1e-3) << "a finished clip turns no further";
}

TEST_F(AnimatorClipsTest, WithoutRootMotionRootTracksAreThePose) {
  Animator* a = rig(kWalkForward);
  // With root motion off, the root track is written to the local position as it stands and not
  // added up as movement. The object therefore leaves x = 5 for the track's 0, z is the track's
  // value at 0.5 s, which is 1, and no delta is reported.
  a->applyRootMotion = false;
  a->transform().setPosition({5, 0, 0});
  frames(5);
  EXPECT_NEAR(a->transform().localPosition().z, 1, 1e-4);
  EXPECT_NEAR(a->transform().localPosition().x, 0, 1e-4);
  EXPECT_EQ(a->deltaPosition(), Vec3{});
}

}  // namespace
}  // namespace tw::test
