#pragma once
// The receiver half of the host bridge: survives scene loads; the host calls
// its operations by name with one text each to deliver rewards.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/scene/Component.h"

namespace tw::game {

class ReciveAndroidMsgUtil : public Component {
 public:
  static ReciveAndroidMsgUtil* Instance();
  static void resetStatics();

  void onCreate() override;
  void GetAndroidMsg(std::string rewardType);
  void CustomReward(std::string rewardType);

  TW_REFLECT(ReciveAndroidMsgUtil, Component) {
    TW_STATIC(instance);
    TW_STATIC(mark);
    TW_OP(GetAndroidMsg);
    TW_OP(CustomReward);
  }

 private:
  static Ref<ReciveAndroidMsgUtil> instance;
  static std::string mark;
  static std::function<void(int32_t)>* sharedAction;
  std::function<void(int32_t)>* rewardAct = nullptr;
};

}  // namespace tw::game
