#include "game/host/SendMsgAndroidUtil.h"

#include "engine/core/Log.h"
#include "engine/runtime/Engine.h"

namespace tw::game {

Ref<SendMsgAndroidUtil> SendMsgAndroidUtil::instance;
std::unique_ptr<HostObject> SendMsgAndroidUtil::javaObj;

void SendMsgAndroidUtil::resetStatics() {
  instance.reset();
  javaObj.reset();
}

SendMsgAndroidUtil* SendMsgAndroidUtil::Instance() {
  // A cached sender already marked for destruction counts as gone, so a new search starts.
  if (SendMsgAndroidUtil* live = instance.get(); live && !live->gameObject().destroyMarked())
    return live;
  instance = Engine::exists() ? Engine::current().findFirst<SendMsgAndroidUtil>() : nullptr;
  // A failed creation keeps the earlier host object, if there is one.
  if (auto obj = HostLayer::create(JavaClassStr)) {
    javaObj = std::move(obj);
  } else {
    Log::error("JavaObject异常");
  }
  return instance.get();
}

void SendMsgAndroidUtil::send(std::string_view text) {
  if (javaObj) javaObj->invoke(text);
}

void SendMsgAndroidUtil::ClickOpenUIBtn(std::string_view uiName, bool isOpen) {
  std::string text = isOpen ? "Open" : "Close";
  text += uiName;
  send(text);
}

void SendMsgAndroidUtil::ClickWatchAdBtn(const std::string& adType, std::function<void()> act) {
  if (adType.empty()) {
    Log::error("广告类型为空!");
    return;
  }
  std::string reward = "Reward" + adType;
  // Without a host object nothing is sent, so no action is registered either.
  if (!javaObj) return;
  if (!actDict) actDict = std::make_unique<std::map<std::string, std::function<void()>, std::less<>>>();
  // The action registered first for a text stays.
  actDict->emplace(reward, std::move(act));
  send(reward);
}

const std::function<void()>* SendMsgAndroidUtil::rewardAction(std::string_view rewardText) const {
  if (!actDict) return nullptr;
  auto it = actDict->find(rewardText);
  // Points into the sender's map, so it must not outlive the sender.
  return it == actDict->end() ? nullptr : &it->second;
}

void sendOpenUI(std::string_view uiName) {
  if (SendMsgAndroidUtil* s = SendMsgAndroidUtil::Instance()) {
    s->ClickOpenUIBtn(uiName, true);
  } else {
    Log::error("missing reference: SendMsgAndroidUtil.Instance.ClickOpenUIBtn(" + std::string(uiName) + ")");
  }
}

void sendHomeBtn() {
  if (SendMsgAndroidUtil* s = SendMsgAndroidUtil::Instance()) {
    s->ClickHomeBtn();
  } else {
    Log::error("missing reference: SendMsgAndroidUtil.Instance.ClickHomeBtn()");
  }
}

}  // namespace tw::game
