// Frame time, the game clock, the time scale and physics steps.
#include <gtest/gtest.h>

#include "engine/runtime/Engine.h"
#include "support/Probe.h"

namespace tw {
namespace {

using test::Probe;

class TimeTest : public test::ProbeFixture {
 protected:
  // Physics steps each frame runs, with what the clock reads inside them.
  struct StepLog {
    std::vector<int> perFrame;
    std::vector<double> clocks;
    std::vector<float> dts;
  };
  // Runs n frames and notes the steps of each. The step counter goes back to 0 before every frame,
  // while clocks and dts run on through all frames in one list.
  StepLog runSteps(int n) {
    StepLog log;
    auto* p = probe("stepper");
    int steps = 0;
    p->onFixedDo = [&](Probe&) {
      ++steps;
      log.clocks.push_back(engine_->time().time());
      log.dts.push_back(engine_->time().deltaTime());
    };
    for (int i = 0; i < n; ++i) {
      steps = 0;
      frames();
      log.perFrame.push_back(steps);
    }
    // The hook refers to log and steps, which end with this function, so it must not stay on the
    // probe.
    p->onFixedDo = nullptr;
    return log;
  }
};

TEST_F(TimeTest, FrameZeroHasTheGivenFrameTimeAndTheClockSumsFrameTimes) {
  setFrameDt(0.02);
  std::vector<double> clocks;
  std::vector<float> dts;
  auto* p = probe("p");
  p->onUpdateDo = [&](Probe&) {
    clocks.push_back(engine_->time().time());
    dts.push_back(engine_->time().deltaTime());
  };
  frames(4);
  ASSERT_EQ(clocks.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    // The clock already includes the current frame's time: the first frame reads 0.02 and not 0.
    EXPECT_NEAR(clocks[static_cast<size_t>(i)], 0.02 * (i + 1), 1e-12);
    EXPECT_FLOAT_EQ(dts[static_cast<size_t>(i)], 0.02f);
  }
  // One is the index of the current frame, counted from 0; the other is how many frames have run.
  EXPECT_EQ(engine_->time().frameCount(), 3u);
  EXPECT_EQ(engine_->frameCount(), 4u);
}

TEST_F(TimeTest, FrameTimeIsScaledAndCappedAtAThirdOfASecond) {
  struct Case {
    double realDt;
    float scale;
    double frameTime;
  };
  // The cap applies after scaling: 0.2 × 2 = 0.4 is cut to a third, while 0.1 × 3 = 0.3 passes. A
  // negative frame time counts as 0, so the clock cannot run backwards. The unscaled value is left
  // as given in all these cases.
  for (Case c : {Case{0.02, 1, 0.02}, Case{0.02, 0.5f, 0.01}, Case{0.02, 0, 0}, Case{0.5, 1, 1.0 / 3},
                 Case{0.2, 2, 1.0 / 3}, Case{0.1, 3, 0.3}, Case{1.0, 0, 0},
                 Case{-0.1, 1, 0}}) {
    engine_->time().setTimeScale(c.scale);
    setFrameDt(c.realDt);
    double before = engine_->time().time();
    frames();
    EXPECT_NEAR(engine_->time().deltaTimeD(), c.frameTime, 1e-7) << c.realDt << " x" << c.scale;
    EXPECT_NEAR(engine_->time().time() - before, c.frameTime, 1e-7);
    EXPECT_FLOAT_EQ(engine_->time().unscaledDeltaTime(), static_cast<float>(c.realDt));
  }
}

TEST_F(TimeTest, SmoothedFrameTimeIsTheMeanOfTheLastEight) {
  const double dts[] = {0.02, 0.04, 0.02, 0.04, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1};
  std::vector<double> seen;
  for (double dt : dts) {
    setFrameDt(dt);
    frames();
    seen.push_back(dt);
    // Before eight frames have run, the mean covers just those there are: after three it is (0.02
    // + 0.04 + 0.02) / 3, about 0.0267.
    size_t n = std::min<size_t>(seen.size(), 8);
    double sum = 0;
    for (size_t i = seen.size() - n; i < seen.size(); ++i) sum += seen[i];
    EXPECT_NEAR(engine_->time().smoothDeltaTime(), sum / static_cast<double>(n), 1e-6) << seen.size();
  }
  EXPECT_NEAR(engine_->time().smoothDeltaTime(), 0.1, 1e-7) << "steady frame time reads back";
}

TEST_F(TimeTest, ScaleReadsBackAtOnceButActsFromTheNextFrame) {
  setFrameDt(0.02);
  std::vector<float> dts;
  auto* p = probe("p");
  p->onUpdateDo = [&](Probe& self) {
    dts.push_back(engine_->time().deltaTime());
    if (dts.size() == 2) {
      engine_->time().setTimeScale(0.5f);
      EXPECT_EQ(engine_->time().timeScale(), 0.5f);
      EXPECT_FLOAT_EQ(engine_->time().deltaTime(), 0.02f) << "this frame keeps its time";
      self.counter = 1;
    }
  };
  frames(4);
  // The scale changed during the second frame, so the third is the first to read 0.01.
  EXPECT_EQ(dts, (std::vector<float>{0.02f, 0.02f, 0.01f, 0.01f}));
  engine_->time().setTimeScale(-1);
  // A negative scale is held at 0.
  EXPECT_EQ(engine_->time().timeScale(), 0.0f);
}

TEST_F(TimeTest, PhysicsStepsRunAsScaledTimeDemands) {
  struct Case {
    double dt;
    float scale;
    std::vector<int> steps;
  };
  // The steps run so far are the whole multiples of 0.02 that fit into the clock. With the cap the
  // clock reads 0.333, 0.667, 1.0 and 1.333, which makes 16, 33, 50 and 66 steps, hence 16, 17, 17
  // and 16 a frame.
  const Case cases[] = {
      {0.02, 1, {1, 1, 1, 1}},
      {0.04, 1, {2, 2, 2}},
      {0.01, 1, {0, 1, 0, 1, 0, 1}},
      // Clocks 1/60, 2/60, ...: steps owed at 0.02, 0.04, ... -> none in the first and the seventh.
      {1.0 / 60, 1, {0, 1, 1, 1, 1, 1, 0, 1}},
      {0.02, 0.5f, {0, 1, 0, 1}},
      {0.02, 0, {0, 0, 0}},
      {1.0, 1, {16, 17, 17, 16}},  // a third of a second per frame at most
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dt << " x" << c.scale);
    // The counts hold only for a clock that starts at 0, so each case gets a new engine. Resetting
    // first destroys the old one before the new one is built.
    engine_.reset();
    engine_ = std::make_unique<Engine>();
    TW_REGISTER(Probe);
    frame_ = 0;
    setFrameDt(c.dt);
    engine_->time().setTimeScale(c.scale);
    StepLog log = runSteps(static_cast<int>(c.steps.size()));
    EXPECT_EQ(log.perFrame, c.steps);
    // Inside a step the frame time reads 0.02 and the clock the step's own time.
    for (size_t i = 0; i < log.clocks.size(); ++i) {
      EXPECT_FLOAT_EQ(log.dts[i], 0.02f);
      EXPECT_NEAR(log.clocks[i], 0.02 * static_cast<double>(i + 1), 1e-9);
    }
  }
}

TEST_F(TimeTest, StepsDoNotDriftOverALongRun) {
  setFrameDt(1.0 / 60);
  StepLog log = runSteps(6000);
  int total = 0;
  for (int s : log.perFrame) total += s;
  // The last step falls due at 100 s, exactly when the last frame's clock gets there, so a small
  // rounding error that built up would leave it out and give 4999.
  EXPECT_EQ(total, 5000);  // 100 s of frames at 50 steps a second
  EXPECT_NEAR(engine_->time().time(), 100.0, 1e-9);
  EXPECT_NEAR(log.clocks.back(), 100.0, 1e-9);
}

TEST_F(TimeTest, UnscaledTimeIsTheGivenFrameStart) {
  setFrameDt(0.05);
  engine_->time().setTimeScale(0.5f);
  frames(3);
  // Unscaled time is where the frame starts, while the game clock includes the current frame: 3 ×
  // 0.05 × 0.5 = 0.075.
  EXPECT_DOUBLE_EQ(engine_->time().unscaledTime(), 0.1);  // frame 2 starts at 2 × 0.05
  EXPECT_NEAR(engine_->time().time(), 0.075, 1e-12);
}

}  // namespace
}  // namespace tw
