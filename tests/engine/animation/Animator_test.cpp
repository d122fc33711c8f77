// State machine behaviour of the Animator: conditions, triggers, exit times,
// cross-fades, parameters, observers, enabling and disabling.
#include <gtest/gtest.h>

#include "engine/animation/Animator.h"
#include "engine/runtime/Engine.h"
#include "tests/engine/animation/AnimationFixture.h"

namespace tw::test {
namespace {

// Runs an Animator on controllers written inline as JSON and reads back its state, parameters,
// poses, fired events and log messages. A test usually builds a rig, sets parameters, then steps
// frames of 0.1 s; setting a parameter does not move the state machine by itself, the next frame
// does. Expected values therefore come from counting frames, and a set call has to precede the
// frame meant to see it. Conditions and exit times are covered by tables of cases, the other
// behaviours by one controller per test.
class AnimatorTest : public AnimationFixture {};

// One parameter of each type, shared by several controllers here. The flag and the trigger have no
// default and start as false.
constexpr const char* kParams = R"([
  {"name": "F", "type": "float", "default": 0},
  {"name": "I", "type": "int", "default": 0},
  {"name": "B", "type": "flag"},
  {"name": "T", "type": "trigger"}])";

// States A and B; one transition A → B on the given condition.
std::string twoStates(const std::string& condition) {
  // The condition text lands inside the brackets of a JSON list, so a case can pass several
  // objects separated by commas to require them together.
  return std::string(R"({"parameters": )") + kParams + R"(,
    "states": [{"name": "A", "transitions": [{"to": "B", "conditions": [)" +
         condition + R"(]}]},
               {"name": "B"}]})";
}

// The setter is a plain function pointer, which a lambda converts to as long as it captures
// nothing; it can reach just the Animator it is given.
struct ConditionCase {
  const char* name;
  const char* condition;
  void (*set)(Animator&);
  bool moves;
};

class ConditionTest : public AnimatorTest, public ::testing::WithParamInterface<ConditionCase> {};

TEST_P(ConditionTest, TransitionFollowsItsCondition) {
  const ConditionCase& c = GetParam();
  Animator* a = rig(twoStates(c.condition));
  // One frame with the defaults must leave the rig in A, so a case's conditions may not hold
  // before its setter runs. That is why the "less" cases compare with -1 and not 1: F starts at 0,
  // and 0 < 1 would move at once.
  frames();
  ASSERT_EQ(a->currentStateName(), "A");
  c.set(*a);
  frames();
  EXPECT_EQ(a->currentStateName(), c.moves ? "B" : "A");
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ConditionTest,
    ::testing::Values(
        ConditionCase{"FloatAbove", R"({"param": "F", "mode": "greater", "value": 0.5})",
                      [](Animator& a) { a.setFloat("F", 0.6f); }, true},
        ConditionCase{"FloatEqualIsNotAbove", R"({"param": "F", "mode": "greater", "value": 0.5})",
                      [](Animator& a) { a.setFloat("F", 0.5f); }, false},
        ConditionCase{"FloatBelow", R"({"param": "F", "mode": "less", "value": -1})",
                      [](Animator& a) { a.setFloat("F", -1.5f); }, true},
        ConditionCase{"FloatNotBelow", R"({"param": "F", "mode": "less", "value": -1})",
                      [](Animator& a) { a.setFloat("F", 3); }, false},
        ConditionCase{"IntEquals", R"({"param": "I", "mode": "equals", "value": 3})",
                      [](Animator& a) { a.setInteger("I", 3); }, true},
        ConditionCase{"IntDiffers", R"({"param": "I", "mode": "equals", "value": 3})",
                      [](Animator& a) { a.setInteger("I", 2); }, false},
        ConditionCase{"IntNotEqual", R"({"param": "I", "mode": "notEqual", "value": 0})",
                      [](Animator& a) { a.setInteger("I", -4); }, true},
        ConditionCase{"IntGreater", R"({"param": "I", "mode": "greater", "value": 1})",
                      [](Animator& a) { a.setInteger("I", 2); }, true},
        ConditionCase{"FlagIf", R"({"param": "B", "mode": "if"})",
                      [](Animator& a) { a.setBool("B", true); }, true},
        ConditionCase{"FlagIfUnset", R"({"param": "B", "mode": "if"})",
                      [](Animator& a) { a.setBool("B", false); }, false},
        ConditionCase{
            "FlagIfNotAfterSet",
            R"({"param": "B", "mode": "ifNot"}, {"param": "I", "mode": "equals", "value": 1})",
            [](Animator& a) { a.setInteger("I", 1); }, true},
        ConditionCase{"TriggerIf", R"({"param": "T", "mode": "if"})",
                      [](Animator& a) { a.setTrigger("T"); }, true},
        ConditionCase{"TriggerReset", R"({"param": "T", "mode": "if"})",
                      [](Animator& a) {
                        // Both calls come before the next frame, so the state machine never sees
                        // the trigger set.
                        a.setTrigger("T");
                        a.resetTrigger("T");
                      },
                      false},
        ConditionCase{
            "AllConditionsNeeded",
            R"({"param": "B", "mode": "if"}, {"param": "F", "mode": "greater", "value": 1})",
            [](Animator& a) { a.setBool("B", true); }, false},
        ConditionCase{"WrongKindIsIgnored", R"({"param": "F", "mode": "greater", "value": 0.5})",
                      [](Animator& a) { a.setInteger("F", 7); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AnimatorTest, TriggerStaysSetUntilATransitionUsesIt) {
  // The trigger's transition also needs the flag: the trigger waits.
  Animator* a = rig(std::string(R"({"parameters": )") + kParams + R"(,
    "states": [{"name": "A", "transitions": [{"to": "B", "conditions": [{"param": "T", "mode": "if"}, {"param": "B", "mode": "if"}]}]},
               {"name": "B", "transitions": [{"to": "A", "conditions": [{"param": "B", "mode": "ifNot"}]}]}]})");
  a->setTrigger("T");
  // Five frames test the transition with T set and B unset. A failed test must leave the trigger
  // as it was, or the move further down could not happen.
  frames(5);
  EXPECT_EQ(a->currentStateName(), "A");
  EXPECT_TRUE(a->getBool("T"));
  a->setBool("B", true);
  frames();
  EXPECT_EQ(a->currentStateName(), "B");
  EXPECT_FALSE(a->getBool("T")) << "the transition consumes the trigger";
  // With B down the way back to A opens, which puts the rig at its starting state with the trigger
  // used up.
  a->setBool("B", false);
  frames();
  EXPECT_EQ(a->currentStateName(), "A");
  // B is up again, so T is the one condition not met; staying in A shows that the trigger was
  // spent.
  a->setBool("B", true);
  frames(3);
  EXPECT_EQ(a->currentStateName(), "A") << "a consumed trigger does not fire again";
}

TEST_F(AnimatorTest, ResetTriggerClearsAWaitingTrigger) {
  Animator* a = rig(std::string(R"({"parameters": )") + kParams + R"(,
    "states": [{"name": "A", "transitions": [{"to": "B", "conditions": [{"param": "T", "mode": "if"}, {"param": "B", "mode": "if"}]}]},
               {"name": "B"}]})");
  a->setTrigger("T");
  // The trigger goes through a frame unused first, so the reset has to clear one that is already
  // waiting, not one set a moment ago.
  frames();
  a->resetTrigger("T");
  a->setBool("B", true);
  frames(2);
  EXPECT_EQ(a->currentStateName(), "A");
}

TEST_F(AnimatorTest, AnyStateTransitionRestartsFromEveryStateAndConsumesTrigger) {
  Animator* a = rig(std::string(R"({"parameters": )") + kParams + R"(,
    "states": [{"name": "A", "transitions": [{"to": "B", "conditions": [{"param": "B", "mode": "if"}]}]},
               {"name": "B"}, {"name": "Dead"}],
    "anyState": [{"to": "Dead", "conditions": [{"param": "T", "mode": "if"}]}]})");
  // Leaves the default state first. B has no transitions of its own, so nothing but the anyState
  // list can lead on to Dead.
  a->setBool("B", true);
  frames();
  ASSERT_EQ(a->currentStateName(), "B");
  a->setTrigger("T");
  frames();
  EXPECT_EQ(a->currentStateName(), "Dead");
  EXPECT_FALSE(a->getBool("T"));
}

TEST_F(AnimatorTest, AnyStateNeedNotReenterItsOwnTarget) {
  const char* text = R"({"parameters": [{"name": "Go", "type": "flag"}],
    "clips": {"C": {"length": 1, "events": [{"time": 0, "op": "Mark", "arg": "start"}]}},
    "states": [{"name": "Idle"}, {"name": "Run", "clip": "C"}],
    "anyState": [{"to": "Run", "canTransitionToSelf": false, "conditions": [{"param": "Go", "mode": "if"}]}]})";
  Animator* a = rig(text);
  a->setBool("Go", true);
  // Go stays set for all five frames, so the anyState condition keeps holding while Run plays. A
  // re-entry would start the clip at 0 and fire the event at time 0 again; a single entry leaves
  // one record, from frame 1.
  frames(5);
  EXPECT_EQ(a->currentStateName(), "Run");
  EXPECT_EQ(fired_, (std::vector<Fired>{{1, "start"}})) << "entered once, not every frame";
}

struct ExitCase {
  const char* name;
  bool loop;
  double exitTime;
  int framesBefore;  // frames (of 0.1 s) that stay in A
};

class ExitTimeTest : public AnimatorTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitTimeTest, TransitionWaitsForTheExitTime) {
  const ExitCase& c = GetParam();
  std::string text =
      std::string(R"({"clips": {"C": {"length": 1, "loop": )") + (c.loop ? "true" : "false") +
      R"(}}, "states": [{"name": "A", "clip": "C", "transitions": [{"to": "B", "exitTime": )" +
      std::to_string(c.exitTime) + R"(}]}, {"name": "B"}]})";
  Animator* a = rig(text);
  // Stops one frame short of the move. For 0.5 the clip stands at 0.4 s after four frames and A
  // must hold; the fifth frame reaches 0.5 and leaves. The transition has no conditions, so the
  // time alone decides.
  frames(c.framesBefore - 1);
  EXPECT_EQ(a->currentStateName(), "A");
  frames();
  EXPECT_EQ(a->currentStateName(), "B");
}

// An exit time above 1 counts on past the first pass: 1.5 on a looping clip waits for the middle
// of the second pass, frame 15, and does not open at frame 5. A clip that does not loop keeps
// counting after its end as well, so 1.3 is reached in frame 13.
INSTANTIATE_TEST_SUITE_P(Times, ExitTimeTest,
                         ::testing::Values(ExitCase{"Half", false, 0.5, 5},
                                           ExitCase{"End", false, 1.0, 10},
                                           ExitCase{"LoopHalf", true, 0.5, 5},
                                           ExitCase{"SecondPass", true, 1.5, 15},
                                           ExitCase{"AfterTheEndOfAClipThatHolds", false, 1.3, 13}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both counts start at the rig's first frame, so movesAfter includes the frames before the flag
// and must be at least flagAfter + 1.
struct LoopExitCase {
  const char* name;
  double exitTime;
  int flagAfter;   // frames of 0.1 s before the flag comes up
  int movesAfter;  // frames until the state is left
};

class LoopExitTest : public AnimatorTest, public ::testing::WithParamInterface<LoopExitCase> {};

// A looping state's exit time below one pass opens from that point of every
// pass to the pass's end; a frame that wraps past the point counts.
TEST_P(LoopExitTest, EarlyExitTimeOpensInEveryPass) {
  const LoopExitCase& c = GetParam();
  Animator* a =
      rig(R"({"parameters": [{"name": "Go", "type": "flag"}],
    "clips": {"C": {"length": 1, "loop": true}},
    "states": [{"name": "A", "clip": "C", "transitions": [{"to": "B", "exitTime": )" +
          std::to_string(c.exitTime) + R"(, "conditions": [{"param": "Go", "mode": "if"}]}]},
               {"name": "B"}]})");
  frames(c.flagAfter);
  a->setBool("Go", true);
  // Runs up to the last frame that should still be in A. With flagAfter 5 and movesAfter 6 this is
  // zero frames, and the check then shows that setting the flag alone changes no state.
  frames(c.movesAfter - c.flagAfter - 1);
  EXPECT_EQ(a->currentStateName(), "A");
  frames();
  EXPECT_EQ(a->currentStateName(), "B");
}

// With a point of 0.2 and the flag up at 0.5 s the window is already open, so the next frame, 6,
// moves. A point of 0.95 is never landed on: frame 10 goes from 0.9 to 1.0 and wraps, and must
// still count. With 0.7 and the flag up at 1.2 s, the first pass's window has closed, so the move
// waits for 1.7 s, frame 17.
INSTANTIATE_TEST_SUITE_P(Passes, LoopExitTest,
                         ::testing::Values(LoopExitCase{"FlagBeforeThePoint", 0.5, 2, 5},
                                           LoopExitCase{"FlagAfterThePoint", 0.2, 5, 6},
                                           LoopExitCase{"PointInsideAWrappingFrame", 0.95, 3, 10},
                                           LoopExitCase{"FlagInTheNextPass", 0.7, 12, 17}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AnimatorTest, CrossFadeBlendsBothStatesOverItsDuration) {
  // Both clips hold Body still, at y = 0 and y = 4, so the height read during the fade is 4 times
  // the weight of B.
  Animator* a = rig(R"({"parameters": [{"name": "Go", "type": "trigger"}],
    "clips": {
      "Low": {"length": 1, "loop": true, "tracks": [{"path": "Body", "property": "position", "keys": [[0, [0, 0, 0]], [1, [0, 0, 0]]]}]},
      "High": {"length": 1, "loop": true, "tracks": [{"path": "Body", "property": "position", "keys": [[0, [0, 4, 0]], [1, [0, 4, 0]]]}]}},
    "states": [{"name": "A", "clip": "Low", "transitions": [{"to": "B", "duration": 0.4, "conditions": [{"param": "Go", "mode": "if"}]}]},
               {"name": "B", "clip": "High"}]})");
  frames();
  a->setTrigger("Go");
  // The frame that takes the transition gives B no weight yet, so Body is still at 0.
  frames();  // the fade starts
  EXPECT_TRUE(a->isInTransition());
  EXPECT_NEAR(part(a, "Body").localPosition().y, 0, 1e-5);
  // Two frames are 0.2 s of the 0.4 s fade: weight 0.5, height 2. The current state keeps the name
  // of the one being left until the fade is over.
  frames(2);  // half way
  EXPECT_NEAR(part(a, "Body").localPosition().y, 2, 1e-4);
  EXPECT_EQ(a->currentStateName(), "A");
  frames(2);
  EXPECT_FALSE(a->isInTransition());
  EXPECT_EQ(a->currentStateName(), "B");
  EXPECT_NEAR(part(a, "Body").localPosition().y, 4, 1e-5);
}

TEST_F(AnimatorTest, PlayJumpsToAStateAndUnknownStatesWarnOnce) {
  Animator* a =
      rig(R"({"clips": {"C": {"length": 1, "events": [{"time": 0, "op": "Mark", "arg": "start"}]}},
    "states": [{"name": "A"}, {"name": "B", "clip": "C"}]})");
  frames();
  a->play("B");
  // The event at time 0 fires in the first frame after the jump, which is frame 2 of the test.
  frames();
  EXPECT_EQ(a->currentStateName(), "B");
  EXPECT_EQ(fired_, (std::vector<Fired>{{2, "start"}}));
  // Asking twice for the same unknown state gives one warning, so a call repeated every frame
  // cannot flood the log. The state being played goes on.
  a->play("Nowhere");
  a->play("Nowhere");
  EXPECT_EQ(log_.count(LogLevel::Warning), 1);
  EXPECT_EQ(a->currentStateName(), "B");
}

TEST_F(AnimatorTest, ParametersStartAtTheirDefaultsAndKeepTheirValues) {
  Animator* a = rig(R"({"parameters": [
      {"name": "Speed", "type": "float", "default": 1.5}, {"name": "Lives", "type": "int", "default": 3},
      {"name": "Aim", "type": "flag", "default": true}, {"name": "Dead", "type": "trigger"}],
    "states": [{"name": "A"}]})");
  EXPECT_FLOAT_EQ(a->getFloat("Speed"), 1.5f);
  EXPECT_EQ(a->getInteger("Lives"), 3);
  EXPECT_TRUE(a->getBool("Aim"));
  a->setFloat("Speed", 4);
  a->setInteger("Lives", 1);
  a->setBool("Aim", false);
  frames(3);
  EXPECT_FLOAT_EQ(a->getFloat("Speed"), 4);
  EXPECT_EQ(a->getInteger("Lives"), 1);
  EXPECT_FALSE(a->getBool("Aim"));

  // The value comes back as JSON in the parameter's own kind: a number for float and int, a
  // boolean for an unset trigger. The last lookup must write found back to false, since it is
  // still true from the earlier ones, and returns null.
  bool found = false;
  EXPECT_EQ(a->parameterValue("Speed", &found), json(4.0f));
  EXPECT_TRUE(found);
  EXPECT_EQ(a->parameterValue("Lives", &found), json(1));
  EXPECT_EQ(a->parameterValue("Dead", &found), json(false));
  EXPECT_TRUE(a->parameterValue("Missing", &found).is_null());
  EXPECT_FALSE(found);
}

TEST_F(AnimatorTest, UnknownParameterWarnsOnceAndChangesNothing) {
  Animator* a =
      rig(R"({"parameters": [{"name": "Aim", "type": "flag"}], "states": [{"name": "A"}]})");
  // Three calls, one warning. The name must not be added as a new parameter by trying to set it.
  for (int i = 0; i < 3; ++i) a->setBool("Shoot", true);
  EXPECT_EQ(log_.count(LogLevel::Warning), 1);
  EXPECT_TRUE(log_.contains("Shoot"));
  EXPECT_FALSE(a->hasParameter("Shoot"));
}

TEST_F(AnimatorTest, ObserversSeeParameterChangesAndEveryTrigger) {
  Animator* a =
      rig(R"({"parameters": [{"name": "Aim", "type": "flag"}, {"name": "Dead", "type": "trigger"},
      {"name": "Speed", "type": "float"}], "states": [{"name": "A"}]})");
  std::vector<json> seen;
  // Observers receive other kinds of report too, hence the filter on the type. No frame runs
  // between here and the comparison, so the reports have to be made within the set calls.
  engine_->addObserver([&](std::string_view type, const json& f) {
    if (type == "anim") seen.push_back(f);
  });
  a->setBool("Aim", true);
  a->setBool("Aim", true);  // unchanged: nothing to report
  // Setting a trigger that is already set is reported again, unlike a flag that keeps its value;
  // each call counts as an occurrence.
  a->setTrigger("Dead");
  a->setTrigger("Dead");
  a->setFloat("Speed", 2.5f);
  // 2.5 has an exact float form, so the reported float equals the double written here; a value
  // such as 0.1 would not compare equal.
  std::vector<json> want = {
      {{"object", "Rig"}, {"param", "Aim"}, {"value", true}},
      {{"object", "Rig"}, {"param", "Dead"}, {"value", true}},
      {{"object", "Rig"}, {"param", "Dead"}, {"value", true}},
      {{"object", "Rig"}, {"param", "Speed"}, {"value", 2.5}},
  };
  EXPECT_EQ(seen, want);
}

TEST_F(AnimatorTest, DisabledOrHiddenAnimatorDoesNothing) {
  const char* text = R"({"parameters": [{"name": "T", "type": "trigger"}],
    "clips": {"C": {"length": 1, "loop": true,
      "tracks": [{"path": "Body", "property": "position", "keys": [[0, [0, 0, 0]], [1, [1, 0, 0]]]}],
      "events": [{"time": 0.5, "op": "Step"}]}},
    "states": [{"name": "A", "clip": "C", "transitions": [{"to": "B", "conditions": [{"param": "T", "mode": "if"}]}]},
               {"name": "B"}]})";
  for (bool hide : {false, true}) {
    SCOPED_TRACE(hide ? "object hidden" : "component disabled");
    // The loop builds a rig per pass, and events left from an earlier one would spoil the check
    // for none.
    fired_.clear();
    Animator* a = rig(text);
    // Brings Body to x = 0.2, short of the event at 0.5 s. Ten more frames would cover a whole
    // pass of the clip, so an Animator still running would fire Step and follow the trigger to B.
    frames(2);
    Vec3 before = part(a, "Body").localPosition();
    if (hide) {
      a->gameObject().setActive(false);
    } else {
      a->setEnabled(false);
    }
    // The trigger can be set while the Animator is off and is kept; what stops is the state
    // machine that would use it.
    a->setTrigger("T");
    frames(10);
    EXPECT_TRUE(fired_.empty());
    EXPECT_EQ(part(a, "Body").localPosition(), before);
    EXPECT_TRUE(a->getBool("T")) << "nothing consumed the trigger";
    engine_->destroy(&a->gameObject());
    frames();
  }
}

TEST_F(AnimatorTest, EnablingAgainRestartsTheDefaultStateButKeepsParameters) {
  const char* text = R"({"parameters": [{"name": "Go", "type": "flag"}],
    "states": [{"name": "A", "transitions": [{"to": "B", "conditions": [{"param": "Go", "mode": "if"}]}]},
               {"name": "B", "transitions": [{"to": "A", "conditions": [{"param": "Go", "mode": "ifNot"}]}]}]})";
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "keeping state" : "restarting");
    Animator* a = rig(text);
    // Has to be set before the object is deactivated, as that is when the choice between keeping
    // and restarting matters.
    a->keepStateOnDisable = keep;
    a->setBool("Go", true);
    frames();
    ASSERT_EQ(a->currentStateName(), "B");
    a->gameObject().setActive(false);
    // No frame runs between switching off and on, so the state name checked next comes from the
    // activation alone.
    a->gameObject().setActive(true);
    EXPECT_EQ(a->currentStateName(), keep ? "B" : "A");
    EXPECT_TRUE(a->getBool("Go"));
    // Go is still set, so a restarted rig goes from A to B again, while a kept one has no reason
    // to leave B. Both end in B.
    frames();
    EXPECT_EQ(a->currentStateName(), "B");
  }
}

TEST_F(AnimatorTest, SpeedParameterAndAnimatorSpeedScaleTheClip) {
  Animator* a = rig(R"({"parameters": [{"name": "Mul", "type": "float", "default": 2}],
    "clips": {"C": {"length": 4, "tracks": [{"path": "Body", "property": "position", "keys": [[0, [0, 0, 0]], [4, [4, 0, 0]]]}]}},
    "states": [{"name": "A", "clip": "C", "speed": 0.5, "speedParam": "Mul"}]})");
  // Three factors multiply: the state's own speed 0.5, the parameter Mul at its default 2, and
  // this one. Five frames give 0.5 s × 3 = 1.5 s of clip time, and Body moves 1 unit per second.
  a->speed = 3;
  frames(5);  // 0.5 s × 0.5 × 2 × 3
  EXPECT_NEAR(part(a, "Body").localPosition().x, 1.5f, 1e-4);
}

TEST_F(AnimatorTest, LaterLayerBlendsOverTheFirstByItsWeight) {
  Animator* a = rig(R"({"clips": {
      "Base": {"length": 1, "tracks": [{"path": "Body", "property": "position", "keys": [[0, [0, 2, 0]]]},
                                       {"path": "Flash", "property": "position", "keys": [[0, [1, 0, 0]]]}]},
      "Top": {"length": 1, "tracks": [{"path": "Body", "property": "position", "keys": [[0, [0, 6, 0]]]}]}},
    "layers": [{"name": "Base", "states": [{"name": "A", "clip": "Base"}]},
               {"name": "Upper", "weight": 0.25, "states": [{"name": "U", "clip": "Top"}]}]})");
  frames();
  // The upper layer pulls Body from 2 towards 6 by a quarter: 2 + 0.25 × (6 - 2) = 3. Flash has no
  // track in Top, so the first layer's value stands in full.
  EXPECT_NEAR(part(a, "Body").localPosition().y, 3, 1e-5);
  EXPECT_NEAR(part(a, "Flash").localPosition().x, 1, 1e-5) << "what the upper layer leaves alone";
  // Layers are numbered from 0 in file order, so 1 is Upper. At full weight it replaces the first
  // layer's value, giving 6.
  a->setLayerWeight(1, 1);
  frames();
  EXPECT_NEAR(part(a, "Body").localPosition().y, 6, 1e-5);
}

}  // namespace
}  // namespace tw::test
