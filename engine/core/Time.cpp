#include "engine/core/Time.h"

#include <algorithm>
#include <cmath>

#include "engine/math/Mathf.h"

namespace tw {

void Time::beginFrame(uint64_t frame, double unscaledNow, double realDt) {
  frame_ = frame;
  unscaledTime_ = unscaledNow;
  unscaledDeltaTime_ = static_cast<float>(realDt);
  double dt = std::min(realDt * timeScale_, kMaxFrameTime);
  if (timeScale_ == 0 || !(dt > 0)) dt = 0;  // the clock never runs backwards (nor on NaN)
  deltaTimeD_ = dt;
  deltaTime_ = static_cast<float>(dt);
  time_ += dt;

  history_[historyNext_] = deltaTime_;
  historyNext_ = (historyNext_ + 1) % static_cast<int>(history_.size());
  historyCount_ = std::min<int>(historyCount_ + 1, static_cast<int>(history_.size()));
  double sum = 0;
  for (int i = 0; i < historyCount_; ++i) sum += history_[i];
  smoothDeltaTime_ = static_cast<float>(sum / historyCount_);
}

int Time::stepsDue() {
  // Steps are owed for every multiple of the fixed step the clock has
  // reached. Counting from the clock, not from a running remainder, keeps the
  // step times on exact multiples of 0.02 with no drift from rounding.
  const int cap = static_cast<int>(std::ceil(kMaxFrameTime / kFixedStep - 1e-9));
  int steps = 0;
  while (steps < cap &&
         mathf::clockReached(time_, static_cast<double>(stepCount_ + steps + 1) * kFixedStep))
    ++steps;
  return steps;
}

void Time::beginStep() {
  ++stepCount_;
  fixedTime_ = static_cast<double>(stepCount_) * kFixedStep;
  inFixedStep_ = true;
}

}  // namespace tw
