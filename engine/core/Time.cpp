#include "engine/core/Time.h"

#include <algorithm>

#include "engine/math/Mathf.h"

namespace tw {

void Time::beginFrame(uint64_t frame, double unscaledNow, double realDt) {
  frame_ = frame;
  unscaledTime_ = unscaledNow;
  unscaledDeltaTime_ = static_cast<float>(realDt);
  double dt = std::min(realDt * timeScale_, kMaxFrameTime);
  if (timeScale_ == 0) dt = 0;
  deltaTimeD_ = dt;
  deltaTime_ = static_cast<float>(dt);
  time_ += dt;
  accumulator_ += dt;

  history_[historyNext_] = deltaTime_;
  historyNext_ = (historyNext_ + 1) % static_cast<int>(history_.size());
  historyCount_ = std::min<int>(historyCount_ + 1, static_cast<int>(history_.size()));
  double sum = 0;
  for (int i = 0; i < historyCount_; ++i) sum += history_[i];
  smoothDeltaTime_ = static_cast<float>(sum / historyCount_);
}

int Time::stepsDue() {
  int steps = 0;
  while (accumulator_ >= kFixedStep - mathf::kClockEpsilon) {
    accumulator_ -= kFixedStep;
    ++steps;
  }
  if (accumulator_ < 0) accumulator_ = 0;
  // The frame time is capped at 1/3 s, so this only trims rounding.
  int cap = static_cast<int>(kMaxFrameTime / kFixedStep) + 1;
  return std::min(steps, cap);
}

void Time::beginStep() {
  ++stepCount_;
  fixedTime_ = static_cast<double>(stepCount_) * kFixedStep;
  inFixedStep_ = true;
}

}  // namespace tw
