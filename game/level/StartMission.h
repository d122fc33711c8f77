#pragma once
// A mission start point: entering its trigger volume opens the mission's dialog.
#include <string>

#include "engine/scene/Component.h"

namespace tw::game {

template <class V>
class StartMissionT : public Component {
 public:
  std::string missionText;
  int missionNumb = 0;

  void onTriggerEnter(Collider& other) override;

  TW_REFLECT(StartMissionT, Component) {
    TW_FIELD(missionText);
    TW_FIELD(missionNumb);
  }
};

}  // namespace tw::game
