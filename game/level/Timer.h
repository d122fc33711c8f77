/*
 * Counts a level's time down and holds the full time that the bar is measured against.
 */
#pragma once
// The mission clock.
#include "engine/scene/Component.h"
#include "engine/ui/Image.h"

namespace tw::game {

template <class V>
class TimerT : public Component {
 public:
  float timeLeft = 300;
  // Stopped at first, so no time is taken off until a mission starts the clock.
  bool stop = true;
  Ref<Image> timeImg;

  void StartTimer(float from) {
    stop = false;
    timeLeft = from;
    totalTime = from;
  }
  void onUpdate() override;
  float getTotalTime() const { return totalTime; }
  void setTotalTime(float t) { totalTime = t; }

  TW_REFLECT(TimerT, Component) {
    TW_FIELD(timeLeft);
    TW_FIELD(stop);
    TW_FIELD(timeImg);
    TW_FIELD(totalTime);
    TW_OP(StartTimer);
  }

 private:
  float totalTime = 300;
};

}  // namespace tw::game
