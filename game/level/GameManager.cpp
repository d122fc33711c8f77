#include "game/level/GameManager.h"

#include "engine/animation/Animator.h"
#include "engine/core/SettingsStore.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/runtime/Engine.h"
#include "engine/standard/CharacterLocomotion.h"
#include "engine/standard/FollowCamera.h"
#include "engine/standard/MinimapItem.h"
#include "engine/ui/VirtualButton.h"
#include "game/core/Format.h"
#include "game/core/Typing.h"
#include "game/core/Variant.h"
#include "game/host/SendMsgAndroidUtil.h"
#include "game/level/CamStats.h"
#include "game/level/UIManager1.h"
#include "game/player/PlaneController.h"
#include "game/player/PlayerController.h"

namespace tw::game {

template <class V>
Ref<GameManagerT<V>> GameManagerT<V>::instance;

namespace {
void show(const Ref<GameObject>& o, bool on) {
  if (GameObject* g = o.get()) g->setActive(on);
}
void setKinematic(Transform* player, bool on) {
  if (!player) return;
  if (auto* body = player->gameObject().getComponent<Rigidbody>()) body->setIsKinematic(on);
}
}  // namespace

template <class V>
void GameManagerT<V>::onCreate() {
  SettingsStore& prefs = engine().prefs();
  Transform* points = spawnPoints.get();
  Transform* who = player.get();
  if (!points || !who || points->childCount() == 0) {
    Log::error(gameObject().name() + ": no spawn point or no player to place");
    return;
  }
  Transform* at = nullptr;
  if (prefs.getInt(V::Keys::start) != 0) {
    at = points->child(engine().random().range(0, points->childCount()));
  } else {
    at = points->child(0);
    prefs.setInt(V::Keys::start, 1);
  }
  who->setPositionAndRotation(at->position(), at->rotation());
}

template <class V>
void GameManagerT<V>::onStart() {
  // The gun choice is reset once every object of the scene was created: the
  // player has read the chosen gun by then.
  engine().prefs().setInt(V::Keys::currentGun, 0);
  instance = this;
  gameOver = false;
  TimerRef = gameObject().template getComponent<TimerT<V>>();
  UIRef = gameObject().template getComponent<UIManager1T<V>>();
  switch (engine().prefs().getInt(V::Keys::healthLevel)) {
    case 3:
      playerHealth = totalHealth = 100.0f;
      break;
    case 2:
      playerHealth = totalHealth = 85.0f;
      break;
    case 1:
      playerHealth = totalHealth = 65.0f;
      break;
    default:
      break;
  }
  totalHealth = playerHealth;
}

template <class V>
void GameManagerT<V>::ReducePlayerHealth(float damage) {
  Log::info("valuee of total health " + formatNumber(totalHealth) + " total damage " +
            formatNumber(damage));
  playerHealth -= damage;
  // The share of the bar this hit takes: 13 damage of 65 total is 0.2.
  barHealth = damage / totalHealth;
  if (Image* bar = playerHealthSlider.get()) bar->setFillAmount(bar->fillAmount() - barHealth);
  // deadOnce keeps hits after death from starting the sequence again.
  if (playerHealth <= 0 && deadOnce) deathSequence();
  if constexpr (isGameOne<V>) {
    UIRef.with("GameManager.UIRef.RewardedVideoNo", [](auto& ui) { ui.RewardedVideoNo(); });
  }
}

// Takes the controls away at once, leaves the body and the blast in place for a delay of 2, and
// opens the lose screen after 3, when the player is gone. A missing player still leads to the lose
// screen.
template <class V>
void GameManagerT<V>::deathSequence() {
  deadOnce = false;
  gameOver = true;
  for (auto& o : disableControlles) show(o, false);
  DisableFireControlles();
  for (auto& o : disableShoot) (void)o;  // walked; its objects stay as they are
  Transform* who = player.get();
  if (!who) {
    Log::error("missing reference: GameManager.player in the death sequence");
    callLater("LoseDelay", 3);
    return;
  }
  GameObject& p = who->gameObject();
  if (auto* anim = p.getComponent<Animator>()) anim->setTrigger("Dead");
  if (auto* c = p.getComponent<CharacterLocomotionInput>()) c->setEnabled(false);
  if (auto* c = p.getComponent<CharacterLocomotion>()) c->setEnabled(false);
  if (auto* c = p.template getComponent<PlayerControllerT<V>>()) c->setEnabled(false);
  if (auto* c = p.template getComponent<PlaneControllerT<V>>()) c->setEnabled(false);
  if (GameObject* b = engine().spawn(blast.get(), who->position(), who->rotation())) {
    engine().destroy(b, 2);
  }
  callLater("LoseDelay", 3);
  engine().destroy(&p, 2);
}

// Calls Release on the listed virtual buttons; the objects themselves stay active.
template <class V>
void GameManagerT<V>::DisableFireControlles() {
  for (auto& o : disableFireControlles) {
    if (GameObject* g = o.get())
      if (auto* b = g->getComponent<VirtualButton>()) b->Release();
  }
}

template <class V>
void GameManagerT<V>::DisableAllControlles() {
  for (auto& o : disableControlles) show(o, false);
}

template <class V>
void GameManagerT<V>::EnableAllControlles() {
  for (auto& o : disableControlles) show(o, true);
}

template <class V>
void GameManagerT<V>::ActiveMissionDailog(int missionObj, std::string missionDesc) {
  if constexpr (isGameOne<V>)
    sendOpenUI(std::string("ActiveMissionDailog") + std::string(V::kMessageSuffix));
  currentMissionNumb = missionObj;
  if (Text* t = missionText.get()) t->text = "";
  callLater("EnableDelay", 7.5);
  startRoutine(typeDescription(std::move(missionDesc)));
  show(missionDailog, true);
  if constexpr (!isGameOne<V>)
    sendOpenUI(std::string("ActiveMissionDailog") + std::string(V::kMessageSuffix));
}

template <class V>
void GameManagerT<V>::EnableDelay() {
  if constexpr (isGameOne<V>) show(Buttons, true);
}

template <class V>
Routine GameManagerT<V>::typeDescription(std::string d) {
  // A text of 100 characters waits 0.02 + 100 * 0.02 = 2.02 s in all.
  co_await typeOut(missionText, std::move(d), source, tick);
  if constexpr (!isGameOne<V>) show(Buttons, true);
}

template <class V>
void GameManagerT<V>::StartMission() {
  show(missionDailog, false);
  engine().time().setTimeScale(1);
  // Total and remaining time are set together, so the bar starts at 300 / 300, which is full.
  if (TimerT<V>* clock = TimerRef.get()) {
    clock->setTotalTime(300);
    clock->timeLeft = 300;
    clock->stop = false;
  }
  if (currentMissionNumb >= 0 && currentMissionNumb < static_cast<int>(objectives.size())) {
    show(objectives[static_cast<size_t>(currentMissionNumb)], true);
  } else {
    Log::error("mission " + std::to_string(currentMissionNumb) + " has no objective group");
  }
  if (GameObject* points = missionStartPoints.get()) {
    for (Transform* c : points->transform().children())
      if (auto* icon = c->gameObject().getComponent<MinimapItem>()) icon->HideIcon();
    points->setActive(false);
  }
  // Undoes the kinematic state that the start point set to hold the player during the dialog.
  setKinematic(player.get(), false);
}

template <class V>
void GameManagerT<V>::DeActiveMissionDailog() {
  currentMissionNumb = 0;
  if (Text* t = missionText.get()) t->text = " ";
  show(missionDailog, false);
  show(Buttons, false);
  setKinematic(player.get(), false);
  engine().time().setTimeScale(1);
}

// Restarting the delay merges a burst of calls into one check, made 2 after the last call.
template <class V>
void GameManagerT<V>::updateSubObjective() {
  cancelCalls("checkAfterWait");
  callLater("checkAfterWait", 2);
}

template <class V>
void GameManagerT<V>::checkAfterWait() {
  if (currentMissionNumb < 0 || currentMissionNumb >= static_cast<int>(objectives.size())) return;
  GameObject* group = objectives[static_cast<size_t>(currentMissionNumb)].get();
  if (group && group->transform().childCount() == 0) {
    // Stops the clock so that time cannot run out during the wait before the win.
    if (TimerT<V>* clock = TimerRef.get()) clock->stop = true;
    callLater("WinDelay", 3);
  }
}

template <class V>
void GameManagerT<V>::GameOver(bool status) {
  // The first outcome stands: a win that comes after a loss, or a second WinDelay, is dropped.
  if (!callOnce) return;
  callOnce = false;
  UIRef.with("GameManager.UIRef.GameOverUI", [status](auto& ui) { ui.GameOverUI(status); });
}

template <class V>
void GameManagerT<V>::ChangeCamTarget(GameObject* newTarget) {
  Transform* cam = mainCam.get();
  auto* follow = cam ? cam->gameObject().getComponent<FollowCamera>() : nullptr;
  if (!follow || !newTarget) {
    Log::error(
        "missing reference: GameManager.ChangeCamTarget needs mainCam's follow camera and a "
        "target");
    return;
  }
  follow->target = &newTarget->transform();
  if (auto* stats = newTarget->template getComponent<CamStatsT<V>>()) {
    follow->distance = stats->distance;
    follow->height = stats->height;
    follow->rotationDamping = stats->rotationDamping;
    follow->heightDamping = stats->heightDamping;
  } else {
    Log::error("missing reference: " + newTarget->path() + " has no " +
               std::string(V::kClassPrefix) + "CamStats; the camera keeps its settings");
  }
}

template <class V>
void TimerT<V>::onUpdate() {
  if (stop) return;
  timeLeft -= engine().time().deltaTime();
  GameManagerT<V>* director = GameManagerT<V>::instance.get();
  if (timeLeft < 0) {
    Log::info("comingggg here time up ");
    stop = true;
    if (director) {
      director->gameOver = true;
      director->GameOver(false);
    }
  }
  if (Image* img = timeImg.get()) img->setFillAmount(timeLeft / totalTime);
  if constexpr (isGameOne<V>) {
    if (director)
      director->UIRef.with("GameManager.UIRef.RewardedVideoNo",
                           [](auto& ui) { ui.RewardedVideoNo(); });
  }
}

template class GameManagerT<Qen>;
template class GameManagerT<Zyr>;
template class TimerT<Qen>;
template class TimerT<Zyr>;

}  // namespace tw::game
