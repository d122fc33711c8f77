// Delayed calls by operation name at time scales 1, 0.5 and 0.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/runtime/Engine.h"
#include "support/Probe.h"

namespace tw {
namespace {

using Lines = std::vector<std::string>;
using test::Probe;

class DelayedCallTest : public test::ProbeFixture {
 protected:
  DelayedCallTest() { Probe::noteFrames() = false; }

  // Frames run until `line` appears (counting the frame it appears in), or -1.
  int framesUntil(const std::string& line, int limit = 200) {
    for (int i = 1; i <= limit; ++i) {
      frames();
      Lines l = take();
      if (std::find(l.begin(), l.end(), line) != l.end()) return i;
    }
    return -1;
  }
  // Schedules from inside a frame, as game code does.
  void inNextUpdate(Probe* p, std::function<void(Probe&)> f) {
    p->onUpdateDo = [f](Probe& self) {
      self.onUpdateDo = nullptr;
      f(self);
    };
  }
};

struct ScaleCase {
  float scale;
  double delay;
  int framesAfter;  // frames after the scheduling one until it fires; −1: never
};

class DelayAtScale : public DelayedCallTest, public ::testing::WithParamInterface<ScaleCase> {};

// At 0.02 s of real time per frame: the call fires in the first frame whose clock
// has reached the due time, never in the frame that scheduled it.
TEST_P(DelayAtScale, FiresInTheFirstFrameWhoseClockReachesTheDueTime) {
  const ScaleCase c = GetParam();
  setFrameDt(0.02);
  auto* p = probe("p");
  frames();
  engine_->time().setTimeScale(c.scale);
  frames();  // the scale acts from here on
  take();
  inNextUpdate(p, [&](Probe& self) { self.callLater("Tick", c.delay); });
  frames();
  EXPECT_TRUE(take().empty()) << "not in the frame that scheduled it";
  EXPECT_EQ(framesUntil("p:Tick", 100), c.framesAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Scales, DelayAtScale,
    ::testing::Values(ScaleCase{1, 0, 1}, ScaleCase{1, -5, 1}, ScaleCase{1, 0.02, 1},
                      ScaleCase{1, 0.0199999996, 1}, ScaleCase{1, 0.05, 3}, ScaleCase{1, 0.06, 3},
                      ScaleCase{0.5f, 0, 1}, ScaleCase{0.5f, 0.02, 2}, ScaleCase{0.5f, 0.05, 5},
                      ScaleCase{0, 0, 1}, ScaleCase{0, -1, 1}, ScaleCase{0, 0.02, -1},
                      ScaleCase{0, 0.5, -1}));

struct RepeatCase {
  float scale;
  double dt;
  double period;
  int frames;
  int expected;
};

class RepeatAtScale : public DelayedCallTest, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(RepeatAtScale, FiresOncePerDueTimeWithoutDrift) {
  const RepeatCase c = GetParam();
  setFrameDt(c.dt);
  auto* p = probe("p");
  engine_->time().setTimeScale(c.scale);
  frames();
  // Scheduled between frames: the first due time is one period after this clock.
  p->callRepeating("Tick", c.period, c.period);
  frames(c.frames);
  EXPECT_EQ(p->counter, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Scales, RepeatAtScale,
    ::testing::Values(RepeatCase{1, 0.02, 0.02, 500, 500}, RepeatCase{1, 0.02, 0.0199999996, 500, 500},
                      RepeatCase{1, 1.0 / 60, 0.02, 600, 500},  // 10 s at 60 fps
                      RepeatCase{1, 0.02, 0.1, 500, 100}, RepeatCase{0.5f, 0.02, 0.02, 500, 250},
                      RepeatCase{0.5f, 0.02, 0.03, 600, 200}, RepeatCase{0, 0.02, 0.02, 500, 0},
                      // A long frame passes several due times: one firing each.
                      RepeatCase{1, 0.1, 0.02, 10, 50}, RepeatCase{1, 0.25, 0.01, 4, 100}));

TEST_F(DelayedCallTest, RepeatingCallsAreNeverDueInTheFrameThatScheduledThem) {
  setFrameDt(0.1);
  auto* p = probe("p");
  frames();
  inNextUpdate(p, [](Probe& self) { self.callRepeating("Tick", 0, 0.02); });
  frames();
  EXPECT_EQ(p->counter, 0);
  frames();
  // Due at the scheduling clock c, then c + 0.02 ... c + 0.1 = this frame's clock.
  EXPECT_EQ(p->counter, 6);
}

TEST_F(DelayedCallTest, CallsMadeByAFiringCallWaitForTheNextFrame) {
  auto* p = probe("p");
  frames();
  take();
  p->callLater("Relay", 0);
  frames();
  EXPECT_EQ(take(), (Lines{"p:Relay"}));
  EXPECT_TRUE(p->isCallPending("Tick"));
  frames();
  EXPECT_EQ(take(), (Lines{"p:Tick"}));
}

TEST_F(DelayedCallTest, ACallHeldBackInARunCanStillBeCancelledInThatRun) {
  auto* p = probe("p");
  frames();
  take();
  // In the next frame's run: Relay asks for a Tick, which is due at once but
  // held back to the frame after; then Hush cancels it, still in the same run.
  p->callLater("Relay", 0);
  p->callLater("Hush", 0.01);
  frames();
  EXPECT_EQ(take(), (Lines{"p:Relay", "p:Hush"}));
  EXPECT_FALSE(p->isCallPending("Tick"));
  frames(2);
  EXPECT_TRUE(take().empty());
}

TEST_F(DelayedCallTest, DueCallsRunInDueOrderThenSchedulingOrder) {
  auto* a = probe("a");
  auto* b = probe("b");
  frames();
  take();
  inNextUpdate(a, [&](Probe&) {
    a->callLater("Tock", 0.04);
    b->callLater("Tick", 0.01);
    a->callLater("Tick", 0.01);
    b->callLater("Tock", 0.04);
    b->callLater("Tick", 0.0100000001);  // equal within a microsecond
  });
  frames();
  setFrameDt(0.1);
  frames();
  EXPECT_EQ(take(), (Lines{"b:Tick", "a:Tick", "b:Tick", "a:Tock", "b:Tock"}));
}

TEST_F(DelayedCallTest, EqualDueTimesReachedByDifferentSumsKeepTheSchedulingOrder) {
  auto* a = probe("a");
  auto* b = probe("b");
  frames();
  a->callRepeating("Tick", 0.03, 0.03);
  b->callRepeating("Tick", 0.02, 0.02);
  take();
  int together = 0;
  for (int i = 0; i < 600; ++i) {
    frames();
    Lines l = take();
    if (l.size() == 2) {
      ++together;
      EXPECT_EQ(l, (Lines{"a:Tick", "b:Tick"})) << "frame " << i;
    }
  }
  EXPECT_EQ(together, 400);  // every firing of a; 200 of them at the same due time as b's
}

TEST_F(DelayedCallTest, CancelByNameStopsEveryCallOfThatNameOnThatComponentOnly) {
  auto* a = probe("a");
  auto* b = probe("b");
  frames();
  take();
  a->callLater("Tick", 0.1);
  a->callRepeating("Tick", 0.05, 0.05);
  a->callLater("Tock", 0.1);
  b->callLater("Tick", 0.1);
  EXPECT_TRUE(a->isCallPending("Tick"));
  a->cancelCalls("Tick");
  EXPECT_FALSE(a->isCallPending("Tick"));
  EXPECT_TRUE(a->isCallPending("Tock"));
  EXPECT_TRUE(b->isCallPending("Tick"));
  frames(10);
  EXPECT_EQ(take(), (Lines{"a:Tock", "b:Tick"}));
  EXPECT_FALSE(a->isAnyCallPending());
  EXPECT_FALSE(b->isCallPending("Tick"));
}

TEST_F(DelayedCallTest, ARepeatingCallCancelledBetweenFiringsStops) {
  auto* p = probe("p");
  frames();
  p->callRepeating("Tick", 0.02, 0.02);
  p->onLateDo = [](Probe& self) {
    if (self.counter == 3) self.cancelCalls("Tick");
  };
  frames(20);
  EXPECT_EQ(p->counter, 3);
}

TEST_F(DelayedCallTest, CallsSurviveDisableAndDeactivationButDieWithDestruction) {
  auto* kept = probe("kept");
  auto* gone = probe("gone");
  auto* alone = probe("holder");
  auto* sibling = alone->gameObject().addComponent<Probe>();
  frames();
  for (Probe* p : {kept, gone, alone, sibling}) p->callRepeating("Tick", 0.02, 0.02);
  kept->setEnabled(false);
  kept->gameObject().setActive(false);
  engine_->destroy(&gone->gameObject());
  engine_->destroy(alone);
  frames(5);
  Lines l = take();
  EXPECT_EQ(std::count(l.begin(), l.end(), "kept:Tick"), 5);
  EXPECT_EQ(std::count(l.begin(), l.end(), "gone:Tick"), 1) << "fires in the frame it is destroyed at the end of";
  EXPECT_EQ(std::count(l.begin(), l.end(), "holder:Tick"), 5 + 1);  // the sibling's, plus one of the destroyed
}

TEST_F(DelayedCallTest, UnknownOrArgumentTakingOperationsAreRefusedWithOneLine) {
  auto* p = probe("p");
  log_.clear();
  p->callLater("Nope", 0);
  p->callLater("Add", 0);
  p->callRepeating("Tick", 0, 0);
  p->callRepeating("Tick", 0, std::nan(""));
  p->callLater("Tick", std::nan(""));
  p->callRepeating("Tick", std::nan(""), 1);
  EXPECT_EQ(log_.count(LogLevel::Error), 6);
  EXPECT_FALSE(p->isAnyCallPending());
  frames(3);
  EXPECT_EQ(p->counter, 0);
}

TEST_F(DelayedCallTest, ADelayTooLongToComeHoldsUpNoOtherCall) {
  // "Never" written as a huge or infinite delay sorts after every other call.
  for (double never : {1e12, 1e300, std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(never);
    auto* a = probe("a");
    auto* b = probe("b");
    frames();
    take();
    inNextUpdate(a, [&](Probe& self) { self.callLater("Tick", never); });
    frames();
    b->callLater("Tick", 0.05);
    EXPECT_GE(framesUntil("b:Tick", 20), 1);
    EXPECT_TRUE(a->isAnyCallPending());
    engine_->destroy(&a->gameObject());
    engine_->destroy(&b->gameObject());
    frames();
    take();
  }
}

TEST_F(DelayedCallTest, ARepeatingCallWithANegativeFirstDelayStartsNextFrameWithoutABurst) {
  auto* p = probe("p");
  frames();
  take();
  inNextUpdate(p, [&](Probe& self) { self.callRepeating("Tick", -1, 0.1); });
  frames();
  take();
  frames();
  EXPECT_EQ(take(), (Lines{"p:Tick"}));
}

TEST_F(DelayedCallTest, CancelledCallsDoNotPileUp) {
  auto* p = probe("p");
  frames();
  for (int i = 0; i < 5000; ++i) {
    p->callLater("Tick", 1000);
    p->cancelCalls("Tick");
  }
  EXPECT_LT(engine_->calls().size(), 1000u);
  p->callLater("Tick", 0.02);
  frames();
  EXPECT_EQ(p->counter, 1);
}

}  // namespace
}  // namespace tw
