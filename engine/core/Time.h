#pragma once
// The frame clock. Frame time is the real frame time times the time scale,
// capped at 1/3 s; the game clock sums scaled frame times in double precision.
#include <array>
#include <cstdint>

namespace tw {

class Time {
 public:
  static constexpr double kFixedStep = 0.02;
  static constexpr double kMaxFrameTime = 1.0 / 3.0;

  // Starts frame `frame` whose real time since the previous frame is `realDt`.
  void beginFrame(uint64_t frame, double unscaledNow, double realDt);

  // Scaled time since the app started; inside a physics step, the step's time.
  // Frame n reads the sum of the frame times of frames 0 to n: frame 0 already
  // has its own frame time (0.02 at a frame time of 0.02), so that the frame's
  // last physics step and the frame read the same clock.
  double time() const { return inFixedStep_ ? fixedTime_ : time_; }
  // The clock of the frame, also inside a physics step.
  double frameClock() const { return time_; }
  double unscaledTime() const { return unscaledTime_; }
  // Scaled frame time; 0.02 inside a physics step.
  float deltaTime() const { return inFixedStep_ ? static_cast<float>(kFixedStep) : deltaTime_; }
  double deltaTimeD() const { return inFixedStep_ ? kFixedStep : deltaTimeD_; }
  float unscaledDeltaTime() const { return unscaledDeltaTime_; }
  float smoothDeltaTime() const { return smoothDeltaTime_; }
  float fixedDeltaTime() const { return static_cast<float>(kFixedStep); }
  double fixedTime() const { return fixedTime_; }
  uint64_t frameCount() const { return frame_; }
  bool inFixedStep() const { return inFixedStep_; }

  // Read back at once; takes effect with the next frame.
  float timeScale() const { return timeScale_; }
  void setTimeScale(float s) { timeScale_ = s < 0 ? 0 : s; }

  // Physics steps this frame owes; call stepsDue() then beginStep/endStep.
  int stepsDue();
  void beginStep();
  void endStep() { inFixedStep_ = false; }

 private:
  uint64_t frame_ = 0;
  double time_ = 0;
  double unscaledTime_ = 0;
  double deltaTimeD_ = 0;
  float deltaTime_ = 0;
  float unscaledDeltaTime_ = 0;
  float smoothDeltaTime_ = 0;
  float timeScale_ = 1;
  double fixedTime_ = 0;
  uint64_t stepCount_ = 0;
  bool inFixedStep_ = false;
  std::array<float, 8> history_{};
  int historyCount_ = 0;
  int historyNext_ = 0;
};

}  // namespace tw
