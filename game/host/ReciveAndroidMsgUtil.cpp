#include "game/host/ReciveAndroidMsgUtil.h"

#include <charconv>

#include "engine/core/Log.h"
#include "engine/core/SettingsStore.h"
#include "engine/runtime/Engine.h"
#include "game/core/Score.h"
#include "game/core/Variant.h"
#include "game/host/SendMsgAndroidUtil.h"

namespace tw::game {

Ref<ReciveAndroidMsgUtil> ReciveAndroidMsgUtil::instance;
std::string ReciveAndroidMsgUtil::mark;
std::function<void(int32_t)>* ReciveAndroidMsgUtil::sharedAction = nullptr;

void ReciveAndroidMsgUtil::resetStatics() {
  instance.reset();
  mark.clear();
}

ReciveAndroidMsgUtil* ReciveAndroidMsgUtil::Instance() {
  if (!instance && Engine::exists()) instance = Engine::current().findFirst<ReciveAndroidMsgUtil>();
  return instance.get();
}

// `mark` holds the scene name seen by the receiver created last. Another receiver coming up under
// the same name destroys itself, so a reload of that scene adds no second copy; under a new name
// the object is kept across loads.
void ReciveAndroidMsgUtil::onCreate() {
  Engine& e = engine();
  std::string scene = e.activeScene() ? e.activeScene()->name() : std::string();
  if (scene == mark) {
    e.destroy(&gameObject());
  } else {
    e.keepAcrossLoads(&gameObject());
  }
  mark = scene;
  if (!sharedAction) {
    // Built once for the whole app and shared by every receiver.
    static std::function<void(int32_t)> add = [](int32_t n) {
      SettingsStore& store = Engine::current().prefs();
      addToStoredScore(store, Zyr::Keys::score, n);
      addToStoredScore(store, Qen::Keys::score, n);
    };
    sharedAction = &add;
  }
  rewardAct = sharedAction;
}

void ReciveAndroidMsgUtil::GetAndroidMsg(std::string rewardType) {
  SendMsgAndroidUtil* sender = SendMsgAndroidUtil::Instance();
  // The text must match the registered one in full, such as "RewardLife" for the ad type "Life".
  const std::function<void()>* act = sender ? sender->rewardAction(rewardType) : nullptr;
  if (!act || !*act) {
    Log::error("参数异常或未注册Action:" + rewardType);
    return;
  }
  (*act)();
  Log::info("有参奖励发放!");
}

void ReciveAndroidMsgUtil::CustomReward(std::string rewardType) {
  // The amount follows the last 'm': "Custom50" gives 50. With no 'm' the whole text is the
  // number.
  size_t p = rewardType.rfind('m');
  size_t start = p == std::string::npos ? 0 : p + 1;
  if (start >= rewardType.size()) {
    Log::error("未添加数量");
    return;
  }
  std::string_view digits(rewardType);
  digits.remove_prefix(start);
  // A signed decimal number; surrounding blanks are allowed, as the host's
  // number formatting may add them.
  while (!digits.empty() && (digits.front() == ' ' || digits.front() == '\t')) digits.remove_prefix(1);
  while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\t')) digits.remove_suffix(1);
  // from_chars accepts a minus sign but no plus.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  int32_t n = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // Rejects leftovers such as "50x" and amounts beyond 32 bits.
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
    Log::error("CustomReward quantity is not a whole 32-bit number: " + std::string(rewardType.substr(start)));
    return;
  }
  if (n == 0) return;
  if (rewardAct) (*rewardAct)(n);
  Log::info("自定义:" + std::to_string(n));
}

}  // namespace tw::game
