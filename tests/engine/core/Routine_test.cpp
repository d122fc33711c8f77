// Step routines: waits at time scales 1, 0.5 and 0, nesting, and stopping.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/runtime/Engine.h"
#include "support/Probe.h"

namespace tw {
namespace {

using test::Probe;

// Lets a test decide by hand when an awaited operation counts as finished. WaitUntilDone is given
// it by pointer, so it has to outlive the wait.
struct FlagOperation : PendingOperation {
  bool done = false;
  bool isDone() const override { return done; }
};

// Notes the frame of every resumption (the frame count at that moment).
struct Trace {
  std::vector<uint64_t> frames;
  bool finished = false;
};

// The routine bodies below are coroutines that take their Trace by pointer: the pointer is copied
// into the coroutine frame, while the Trace itself stays in the test. It must therefore live for
// as long as the routine can still be resumed.
class RoutineTest : public test::ProbeFixture {
 protected:
  RoutineTest() { Probe::noteFrames() = false; }

  uint64_t now() const { return engine_->currentFrame(); }

  Routine waitsOnce(Trace* t, double seconds) {
    t->frames.push_back(now());
    co_await WaitSeconds{seconds};
    t->frames.push_back(now());
    t->finished = true;
  }
  // Records n frames but needs n resumptions to finish, because a wait follows the last record
  // too. With n = 4 it records once on starting and once in each of the next three frames; the
  // fourth frame only sets finished.
  Routine framesLoop(Trace* t, int n) {
    for (int i = 0; i < n; ++i) {
      t->frames.push_back(now());
      co_await NextFrame{};
    }
    t->finished = true;
  }
  Routine secondsLoop(Trace* t, int n, double seconds) {
    for (int i = 0; i < n; ++i) {
      t->frames.push_back(now());
      co_await WaitSeconds{seconds};
    }
    t->finished = true;
  }
  Routine awaitsOperation(Trace* t, const PendingOperation* op) {
    t->frames.push_back(now());
    co_await WaitUntilDone{op};
    t->frames.push_back(now());
    t->finished = true;
  }

  // Frames until the routine of `t` finishes (counting the frame it finishes in), or -1.
  int framesUntilDone(const Trace& t, int limit = 1000) {
    for (int i = 1; i <= limit; ++i) {
      frames();
      if (t.finished) return i;
    }
    return -1;
  }
};

TEST_F(RoutineTest, StartingRunsUpToTheFirstWait) {
  auto* p = probe("p");
  Trace t;
  RoutineId id = p->startRoutine(waitsOnce(&t, 1));
  // No frame has run since the call, so this one entry was written inside startRoutine itself.
  EXPECT_EQ(t.frames.size(), 1u);
  EXPECT_TRUE(engine_->routines().isRunning(id.id));
  // One that never waits finishes inside the call.
  Trace quick;
  auto noWait = [](Trace* q) -> Routine {
    q->finished = true;
    co_return;
  };
  // The id tests false because the routine is already over when the caller receives it, leaving
  // nothing to stop or query.
  EXPECT_FALSE(p->startRoutine(noWait(&quick)));
  EXPECT_TRUE(quick.finished);
}

struct SecondsCase {
  float scale;
  double dt;
  double seconds;
  int frames;  // after the starting frame until it resumes; −1: never
};

class WaitAtScale : public RoutineTest, public ::testing::WithParamInterface<SecondsCase> {};

TEST_P(WaitAtScale, ResumesInTheFirstLaterFrameWhoseClockHasReachedTheDueTime) {
  const SecondsCase c = GetParam();
  setFrameDt(c.dt);
  auto* p = probe("p");
  // A new scale acts only from the next frame, so it is set one frame before the one that starts
  // the wait.
  engine_->time().setTimeScale(c.scale);
  frames();
  Trace t;
  p->onUpdateDo = [&](Probe& self) {
    self.onUpdateDo = nullptr;
    self.startRoutine(waitsOnce(&t, c.seconds));
  };
  frames();
  ASSERT_EQ(t.frames.size(), 1u);
  // The starting frame is not counted. An expected −1 means that 200 further frames went by
  // without a resumption.
  EXPECT_EQ(framesUntilDone(t, 200), c.frames);
}

// The due time is the starting frame's clock plus the seconds. At 0.02 a frame, 0.05 s takes three
// frames (0.04 falls short, 0.06 is enough); at half scale the clock gains 0.01 a frame, so it
// takes five. At scale 0 the clock stands still: 0.02 s is never reached, while a wait of 0 is due
// already and ends in the next frame.
INSTANTIATE_TEST_SUITE_P(
    Scales, WaitAtScale,
    ::testing::Values(SecondsCase{1, 0.02, 0.02, 1}, SecondsCase{1, 0.02, 0.0199999996, 1},
                      SecondsCase{1, 0.02, 0, 1}, SecondsCase{1, 0.02, -1, 1}, SecondsCase{1, 0.02, 0.05, 3},
                      SecondsCase{1, 0.1, 0.02, 1}, SecondsCase{1, 1.0 / 60, 0.1, 6},
                      SecondsCase{0.5f, 0.02, 0.02, 2}, SecondsCase{0.5f, 0.02, 0.05, 5},
                      SecondsCase{0.5f, 0.02, 0, 1}, SecondsCase{0, 0.02, 0.02, -1},
                      SecondsCase{0, 0.02, 0, 1}));

TEST_F(RoutineTest, AFrameWaitResumesInTheNextFrameAtEveryScale) {
  for (float scale : {1.0f, 0.5f, 0.0f}) {
    engine_->time().setTimeScale(scale);
    auto* p = probe("p");
    frames();
    Trace t;
    p->startRoutine(framesLoop(&t, 4));
    frames(4);
    EXPECT_TRUE(t.finished) << scale;
    uint64_t first = t.frames.front();
    EXPECT_EQ(t.frames, (std::vector<uint64_t>{first, first + 1, first + 2, first + 3})) << scale;
    engine_->destroy(&p->gameObject());
  }
}

struct TypingCase {
  double dt;
  double seconds;  // about when 100 characters at 0.02 s are typed
};

class ChainedWaits : public RoutineTest, public ::testing::WithParamInterface<TypingCase> {};

// A routine that types a character every 0.02 s: the waits are measured from the
// previous due time, so the typing does not drift with the frame rate, as long
// as the frames come at least as often as the characters (one resume a frame).
TEST_P(ChainedWaits, DoNotDrift) {
  const TypingCase c = GetParam();
  setFrameDt(c.dt);
  auto* p = probe("typist");
  frames();
  double start = engine_->time().time();
  Trace t;
  // If each wait were counted from the frame that resumed it, at 1/60 every 0.02 s wait would take
  // two frames and the hundred about 3.33 s. Counted from the previous due time, they end at about
  // 2 s.
  p->startRoutine(secondsLoop(&t, 100, 0.02f));
  while (!t.finished && engine_->frameCount() < 10000) frames();
  double took = engine_->time().time() - start;
  // A wait can only end on a frame, so the finish may lie up to one frame after the last due time.
  EXPECT_NEAR(took, c.seconds, c.dt + 1e-9) << "dt " << c.dt;
  // Never two characters in one frame.
  for (size_t i = 1; i < t.frames.size(); ++i) EXPECT_LT(t.frames[i - 1], t.frames[i]);
}

// At 1/30 a frame lasts longer than a character, so the due times fall behind the clock. With one
// resume a frame there is no catching up, and 100 characters take 100 frames.
INSTANTIATE_TEST_SUITE_P(FrameRates, ChainedWaits,
                         ::testing::Values(TypingCase{0.02, 2.0}, TypingCase{1.0 / 60, 2.0},
                                           TypingCase{1.0 / 144, 2.0}, TypingCase{0.007, 2.0},
                                           // Slower than the typing: one character a frame.
                                           TypingCase{1.0 / 30, 100.0 / 30}));

TEST_F(RoutineTest, AWaitOfTheFrameTimeAtTheFrameTimeTakesExactlyOneFrame) {
  setFrameDt(0.02);
  auto* p = probe("p");
  frames();
  Trace t;
  p->startRoutine(secondsLoop(&t, 500, 0.02));
  // One record on starting plus one in each of 499 frames makes 500. A due time that rounding
  // pushed just past its frame would cost an extra frame and show up below as a gap of two.
  frames(499);
  ASSERT_EQ(t.frames.size(), 500u);
  for (size_t i = 1; i < t.frames.size(); ++i) ASSERT_EQ(t.frames[i], t.frames[i - 1] + 1) << i;
}

TEST_F(RoutineTest, ZeroWaitsResumeAtMostOnceAFrame) {
  auto* p = probe("p");
  frames();
  FlagOperation done;
  done.done = true;
  Trace zero, op;
  // The captured this belongs to the lambda object and not to the coroutine frame, so opLoop has
  // to stay alive while its routine is suspended. The parameters are copied into the frame.
  auto opLoop = [this](Trace* tr, const PendingOperation* o) -> Routine {
    for (int i = 0; i < 5; ++i) {
      tr->frames.push_back(now());
      co_await WaitUntilDone{o};
    }
  };
  p->startRoutine(secondsLoop(&zero, 5, 0));
  p->startRoutine(opLoop(&op, &done));
  // Both loops started in frame f. Neither a wait of 0 nor an operation that is done from the
  // outset lets the loop run on at once, so four frames add exactly four records.
  frames(4);
  uint64_t f = zero.frames.front();
  EXPECT_EQ(zero.frames, (std::vector<uint64_t>{f, f + 1, f + 2, f + 3, f + 4}));
  EXPECT_EQ(op.frames, (std::vector<uint64_t>{f, f + 1, f + 2, f + 3, f + 4}));
}

TEST_F(RoutineTest, AnOperationWaitResumesInTheFirstFrameAfterItIsDone) {
  auto* p = probe("p");
  frames();
  FlagOperation op;
  Trace t;
  p->startRoutine(awaitsOperation(&t, &op));
  frames(5);
  EXPECT_FALSE(t.finished);
  // Done during a frame's every-frame hooks: resumes in the next frame, not this one.
  p->onUpdateDo = [&](Probe& self) {
    self.onUpdateDo = nullptr;
    op.done = true;
  };
  frames();
  EXPECT_FALSE(t.finished);
  // Between frames, currentFrame() still gives the number of the frame that has just run, here the
  // one whose update set the flag.
  uint64_t doneIn = engine_->currentFrame();
  frames();
  EXPECT_TRUE(t.finished);
  EXPECT_EQ(t.frames.back(), doneIn + 1);
  // Done between frames: the next frame is the first after it.
  Trace t2;
  FlagOperation op2;
  p->startRoutine(awaitsOperation(&t2, &op2));
  frames();
  op2.done = true;
  frames();
  EXPECT_TRUE(t2.finished);
}

TEST_F(RoutineTest, NestedRoutinesRunInsideTheAwaitingOne) {
  auto* p = probe("p");
  frames();
  std::vector<std::string> steps;
  auto child = [&](int n) -> Routine {
    steps.push_back("child start " + std::to_string(n));
    for (int i = 0; i < n; ++i) co_await NextFrame{};
    steps.push_back("child end " + std::to_string(n));
  };
  auto parent = [&]() -> Routine {
    steps.push_back("parent start");
    co_await child(2);
    steps.push_back("after 2 @" + std::to_string(now()));
    co_await child(0);  // finishes at once: no suspension
    steps.push_back("after 0 @" + std::to_string(now()));
    co_await WaitSeconds{0.04};
    steps.push_back("parent end @" + std::to_string(now()));
  };
  uint64_t f0 = now();
  p->startRoutine(parent());
  EXPECT_EQ(steps, (std::vector<std::string>{"parent start", "child start 2"}));
  // child(2) uses up two frames, and the parent goes on in the very frame the child ends in, f0 +
  // 2. child(0) costs no frame, so both "after" steps carry the same number. The 0.04 s wait then
  // runs to f0 + 4.
  frames(4);
  std::string a = std::to_string(f0 + 2), b = std::to_string(f0 + 4);
  EXPECT_EQ(steps, (std::vector<std::string>{"parent start", "child start 2", "child end 2", "after 2 @" + a,
                                             "child start 0", "child end 0", "after 0 @" + a,
                                             "parent end @" + b}));
}

TEST_F(RoutineTest, StopsWithDeactivationAndDestructionButNotWithDisabling) {
  // The actions capture nothing, which is what lets the lambdas convert to plain function
  // pointers. keepsRunning is true only for disabling: a disabled component's routines go on,
  // while "hide and show" expects that switching the object back on does not revive them.
  struct Case {
    const char* what;
    void (*act)(Engine&, Probe&);
    bool keepsRunning;
  };
  const Case cases[] = {
      {"disable", [](Engine&, Probe& p) { p.setEnabled(false); }, true},
      {"deactivate", [](Engine&, Probe& p) { p.gameObject().setActive(false); }, false},
      {"deactivate parent",
       [](Engine&, Probe& p) { p.transform().parent()->gameObject().setActive(false); }, false},
      {"hide and show",
       [](Engine&, Probe& p) {
         p.gameObject().setActive(false);
         p.gameObject().setActive(true);
       },
       false},
      {"destroy object", [](Engine& e, Probe& p) { e.destroy(&p.gameObject()); }, false},
      {"destroy component", [](Engine& e, Probe& p) { e.destroy(&p); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameObject* parent = engine_->createObject("parent");
    auto* p = probe("p", parent);
    frames();
    Trace t;
    // 1000 waits are far more than the frames run here, so the routine cannot end by itself and be
    // mistaken for a stopped one.
    p->startRoutine(framesLoop(&t, 1000));
    frames(2);
    c.act(*engine_, *p);
    frames();  // destruction takes effect at the end of this one
    size_t before = t.frames.size();
    frames(3);
    EXPECT_EQ(t.frames.size() > before, c.keepsRunning);
    // The "disable" case leaves its routine running. Destroying the parent and running one more
    // frame ends it before t, which it writes to, goes out of scope.
    engine_->destroy(parent);
    frames();
  }
}

TEST_F(RoutineTest, ARoutineThatDeactivatesItsOwnObjectEndsAtItsNextWait) {
  auto* p = probe("p");
  frames();
  std::vector<std::string> steps;
  auto r = [&](Probe& self) -> Routine {
    co_await NextFrame{};
    // Deactivation does not cut the routine off in mid-step: the body carries on to its next
    // co_await and is dropped there, which is why the step below is still noted.
    self.gameObject().setActive(false);
    steps.push_back("after deactivation");  // the frame is still running
    co_await NextFrame{};
    steps.push_back("never");
  };
  p->startRoutine(r(*p));
  frames(3);
  EXPECT_EQ(steps, (std::vector<std::string>{"after deactivation"}));
  EXPECT_EQ(engine_->routines().count(), 0u);
  p->gameObject().setActive(true);
  frames(2);
  EXPECT_EQ(steps.size(), 1u) << "not restarted when shown again";
}

TEST_F(RoutineTest, StoppingAnAwaitingRoutineStopsTheOneItAwaits) {
  auto* p = probe("p");
  frames();
  Trace inner;
  bool parentAfter = false;
  auto parent = [&]() -> Routine {
    co_await framesLoop(&inner, 100);
    parentAfter = true;
  };
  RoutineId id = p->startRoutine(parent());
  frames(2);
  // Only the outer id is known here. The count of 0 below shows that the awaited loop goes with it
  // and is not left behind on its own.
  p->stopRoutine(id);
  size_t before = inner.frames.size();
  frames(3);
  EXPECT_EQ(inner.frames.size(), before);
  EXPECT_FALSE(parentAfter);
  EXPECT_EQ(engine_->routines().count(), 0u);
}

TEST_F(RoutineTest, AChildThatDeactivatesTheObjectStopsTheAwaitingRoutineToo) {
  auto* p = probe("p");
  frames();
  std::vector<std::string> steps;
  auto child = [&](Probe& self) -> Routine {
    self.gameObject().setActive(false);
    steps.push_back("child");
    co_return;
  };
  auto parent = [&](Probe& self) -> Routine {
    co_await child(self);
    steps.push_back("parent went on");
  };
  // The whole chain runs inside this call, as the child has no wait. A child that finishes at once
  // normally lets its parent continue without suspending, so the stop has to be noticed at that
  // point too.
  p->startRoutine(parent(*p));
  frames(2);
  EXPECT_EQ(steps, (std::vector<std::string>{"child"}));
  EXPECT_EQ(engine_->routines().count(), 0u);
}

TEST_F(RoutineTest, AStoppedRoutineStartsNoChild) {
  auto* p = probe("p");
  frames();
  bool childRan = false;
  auto child = [&]() -> Routine {
    childRan = true;
    co_return;
  };
  auto parent = [&](Probe& self) -> Routine {
    co_await NextFrame{};
    self.stopAllRoutines();
    // The call child() still creates the coroutine; its body would run only once the await starts
    // it. As the parent has been stopped by then, childRan stays false.
    co_await child();
  };
  p->startRoutine(parent(*p));
  frames(3);
  EXPECT_FALSE(childRan);
  EXPECT_EQ(engine_->routines().count(), 0u);
}

TEST_F(RoutineTest, WaitsStartedInAPhysicsStepCountFromTheFramesClock) {
  setFrameDt(1.0 / 60);
  auto* p = probe("p");
  frames(2);
  Trace t;
  double startClock = 0;
  p->onFixedDo = [&](Probe& self) {
    self.onFixedDo = nullptr;
    startClock = engine_->time().frameClock();
    self.startRoutine(waitsOnce(&t, 0.035));
  };
  // The step runs at 0.04 in the frame at 0.05: due at 0.085 (not 0.075), so
  // the frame at 0.0833 is too early.
  while (!t.finished && engine_->frameCount() < 100) frames();
  EXPECT_TRUE(t.finished);
  EXPECT_NEAR(startClock, 0.05, 1e-9);
  // Frames come at 0.0667, 0.0833 and 0.1, so the routine resumes at 0.1, inside the range from
  // 0.085 to about 0.1017. Counted from the step's own 0.04 it would have resumed at 0.0833 and
  // failed the lower bound.
  EXPECT_GE(engine_->time().time(), startClock + 0.035 - 1e-6);
  EXPECT_LT(engine_->time().time(), startClock + 0.035 + 1.0 / 60);
}

TEST_F(RoutineTest, AnOperationReturningARoutineStartsItWhenCalledByName) {
  auto* p = probe("p");
  frames();
  OpArg three;
  three.type = ArgType::Int;
  three.i = 3;
  EXPECT_TRUE(p->callOperation("Count", three));
  // The counter reads 1 before any frame has run, so calling by name runs the routine up to its
  // first wait, just as startRoutine does. It then stops at 3 although five frames pass.
  EXPECT_EQ(p->counter, 1);
  frames(5);
  EXPECT_EQ(p->counter, 3);
}

TEST_F(RoutineTest, AnExceptionEndsTheRoutineWithOneErrorLine) {
  auto* p = probe("p");
  frames();
  auto r = []() -> Routine {
    co_await NextFrame{};
    throw std::runtime_error("boom");
  };
  p->startRoutine(r());
  // Cleared after the start, so that only lines logged by the resumed routine are counted. Three
  // frames then show that the error is reported once and not again in later frames.
  log_.clear();
  frames(3);
  EXPECT_EQ(log_.count(LogLevel::Error), 1);
  EXPECT_TRUE(log_.contains("boom"));
  EXPECT_EQ(engine_->routines().count(), 0u);
}

}  // namespace
}  // namespace tw
