// The animation phase as a whole: its place in the frame and its cost in
// steady state.
#include <gtest/gtest.h>

#include "engine/animation/Animation.h"
#include "engine/animation/Animator.h"
#include "engine/runtime/Engine.h"
#include "support/heap/HeapCounter.h"
#include "tests/engine/animation/AnimationFixture.h"

namespace tw::test {
namespace {

// Counts events without keeping anything.
class CountingProbe : public Component {
 public:
  // The two counts show order: lateSeen is a copy of marks taken in onLateUpdate, so it holds the
  // marks that had arrived by that point in the frame.
  int marks = 0;
  int lateSeen = 0;
  void Mark(std::string_view) { ++marks; }
  void onLateUpdate() override { lateSeen = marks; }
  TW_REFLECT(CountingProbe, Component) { TW_OP(Mark); }
};

class AnimationSystemTest : public AnimationFixture {
 protected:
  AnimationSystemTest() { TW_REGISTER(CountingProbe); }

  // Runs n frames with the counter on. Nothing but the frames lies between start and stop, so the
  // result is their cost alone.
  long allocationsOver(int n) {
    startCountingAllocations();
    frames(n);
    return stopCountingAllocations();
  }
};

// Two looping states that Flip switches between in both directions with a 0.05 s blend, Back
// playing in reverse. Together they exercise child tracks, an active flag, root rotation, a curve
// that feeds WalkSpeed, and events at the start, middle and end of a clip.
constexpr const char* kBusy =
    R"({"parameters": [{"name": "WalkSpeed", "type": "float"}, {"name": "Flip", "type": "trigger"},
    {"name": "Aim", "type": "flag"}],
  "clips": {"Walk": {"length": 0.3, "loop": true, "rootSpeedCurve": "WalkSpeed",
      "tracks": [{"path": "Body/Arm", "property": "rotation", "keys": [[0, [0, 0, 0]], [0.3, [0, 180, 0]]]},
                 {"path": "Flash", "property": "active", "keys": [[0, true], [0.15, false]]},
                 {"path": "", "property": "rotation", "keys": [[0, [0, 0, 0]], [0.3, [0, 10, 0]]]}],
      "curves": {"WalkSpeed": [[0, 1], [0.3, 2]]},
      "events": [{"time": 0, "op": "Mark", "arg": "a"}, {"time": 0.1, "op": "Mark", "arg": "b"},
                 {"time": 0.3, "op": "Mark", "arg": "c"}]},
    "Back": {"length": 0.2, "loop": true, "events": [{"time": 0.1, "op": "Mark", "arg": "d"}],
      "tracks": [{"path": "Body", "property": "position", "keys": [[0, [0, 0, 0]], [0.2, [0, 1, 0]]]}]}},
  "states": [{"name": "Walk", "clip": "Walk", "transitions": [{"to": "Back", "duration": 0.05, "conditions": [{"param": "Flip", "mode": "if"}]}]},
             {"name": "Back", "clip": "Back", "speed": -1, "transitions": [{"to": "Walk", "duration": 0.05, "conditions": [{"param": "Flip", "mode": "if"}]}]}]})";

TEST_F(AnimationSystemTest, SteadyFramesAllocateNothing) {
  if (!canCountAllocations()) GTEST_SKIP() << "allocations are counted in the plain build";
  // The counter sees what it should (a program without it would read 0).
  startCountingAllocations();
  // Storing the pointer in a volatile makes the allocation count as used, so it stays in the
  // program and is there to be counted.
  void* volatile probe = ::operator new(64);
  ::operator delete(probe);
  ASSERT_GE(stopCountingAllocations(), 1);

  setFrameDt(0.02);
  frames(10);
  // The baseline is the engine's own cost over 200 frames before any rig exists. The busy run has
  // the same number of frames and is compared with this figure, not with zero.
  const long idle = allocationsOver(200);

  std::vector<Animator*> animators;
  std::vector<CountingProbe*> probes;
  for (int i = 0; i < 20; ++i) {
    Animator* a = rig(kBusy);
    a->gameObject().addComponent<RootMotionProbe>();
    probes.push_back(a->gameObject().addComponent<CountingProbe>());
    // Disabling does not stop events from reaching a component, so the recorder is silenced by
    // clearing gFired below.
    a->gameObject().getComponent<EventProbe>()->setEnabled(false);
    animators.push_back(a);
  }
  gFired = nullptr;  // the recording probe shares the event names; keep it quiet
  // Warm up, including the parameter and state changes the steady frames make.
  for (int i = 0; i < 60; ++i) {
    for (Animator* a : animators) {
      a->setTrigger("Flip");
      a->setBool("Aim", i % 2 == 0);
    }
    frames();
  }
  // Taken after the warm-up, so that the last check counts only marks from the measured frames.
  const int marksBefore = probes.front()->marks;
  startCountingAllocations();
  for (int i = 0; i < 200; ++i) {
    for (Animator* a : animators) {
      // A flip every seventh frame leaves 7 × 0.02 = 0.14 s between switches, enough for the 0.05
      // s blend to finish and the new state to play alone.
      if (i % 7 == 0) a->setTrigger("Flip");
      a->setBool("Aim", i % 2 == 0);
      (void)a->getFloat("WalkSpeed");
    }
    frames();
  }
  // Counting stops before the expectations, whose own work could allocate.
  long busy = stopCountingAllocations();
  EXPECT_EQ(busy, idle) << "the animation phase allocated";
  EXPECT_GT(probes.front()->marks - marksBefore, 20) << "events fired in the counted frames";
}

TEST_F(AnimationSystemTest, EventsFireBeforeTheAfterFrameHooks) {
  Animator* a =
      rig(oneClip(R"({"length": 1, "events": [{"time": 0.1, "op": "Mark", "arg": "x"}]})"));
  auto* probe = a->gameObject().addComponent<CountingProbe>();
  frames();
  // The frame time is 0.1 s, so the first frame reaches the event. Had it fired after
  // onLateUpdate, lateSeen would still be 0.
  EXPECT_EQ(probe->lateSeen, 1);
}

}  // namespace
}  // namespace tw::test
