#include "game/menus/GunSelection.h"

#include "engine/core/Log.h"
#include "engine/core/SettingsStore.h"
#include "engine/math/Mathf.h"
#include "engine/runtime/Engine.h"
#include "game/core/Format.h"
#include "game/core/Variant.h"
#include "game/menus/GunAttributes.h"

namespace tw::game {

namespace {
// Shows or hides a button of the screen; a missing one is named in one line.
template <class R>
void show(const R& ref, bool on, std::string_view field) {
  // A missing button is only logged, so SetGunLocks still goes on to set the other one.
  if (auto* p = ref.get())
    p->gameObject().setActive(on);
  else
    Log::error("missing reference: GunSelection." + std::string(field) + ".SetActive");
}
}  // namespace

template <class V>
GameObject* GunSelectionT<V>::gun(int number) const {
  // Number 1 maps to index 0. Zero would wrap to a huge index, but the number >= 1 test comes
  // first and returns null.
  size_t i = static_cast<size_t>(number - 1);
  return number >= 1 && i < guns.size() ? guns[i].get() : nullptr;
}

// Null when the gun is missing or has no attributes; SetGunLocks then treats it as locked with a
// price of 0.
template <class V>
GunAttributesT<V>* GunSelectionT<V>::attributes(int number) const {
  GameObject* g = gun(number);
  return g ? g->template getComponent<GunAttributesT<V>>() : nullptr;
}

template <class V>
void GunSelectionT<V>::onEnable() {
  // Must come before SetGunLocks, which reads currentGun.
  currentGun = 1;
  myAudio = gameObject().template getComponent<AudioSource>();
  SetGunLocks();
}

template <class V>
void GunSelectionT<V>::SetGunLocks() {
  if (GameObject* g = gun(currentGun)) g->setActive(true);
  GunAttributesT<V>* a = attributes(currentGun);
  // Has to run before locked is tested, or a gun already unlocked would show its buy button.
  if (a) a->applyStoredUnlock();
  if (a && !a->locked) {
    show(buyBtn, false, "buyBtn");
    show(selectButton, true, "selectButton");
  } else {
    const float price = a ? a->price : 0;
    priceText.with("GunSelection.priceText.text",
                   [price](Text& t) { t.text = "$" + formatNumber(price); });
    show(buyBtn, true, "buyBtn");
    show(selectButton, false, "selectButton");
  }
}

template <class V>
void GunSelectionT<V>::RightButton() {
  // From gun 2 this gives 3: the right button goes dead, gun 2 is hidden, gun 3 is shown and the
  // left button comes alive. A further call stays at 3.
  currentGun = mathf::clamp(currentGun + 1, 1, 3);
  if (currentGun == 3)
    rightButton.with("GunSelection.rightButton.interactable",
                     [](Button& b) { b.interactable = false; });
  if (GameObject* g = gun(currentGun - 1)) g->setActive(false);
  SetGunLocks();
  leftButton.with("GunSelection.leftButton.interactable", [](Button& b) { b.interactable = true; });
}

template <class V>
void GunSelectionT<V>::LeftButton() {
  currentGun = mathf::clamp(currentGun - 1, 1, 3);
  if (currentGun == 1)
    leftButton.with("GunSelection.leftButton.interactable",
                    [](Button& b) { b.interactable = false; });
  if (GameObject* g = gun(currentGun + 1)) g->setActive(false);
  SetGunLocks();
  rightButton.with("GunSelection.rightButton.interactable",
                   [](Button& b) { b.interactable = true; });
}

template <class V>
void GunSelectionT<V>::UnlockGunViaMoney() {
  if (currentGun != 2 && currentGun != 3) return;
  SettingsStore& prefs = engine().prefs();
  // The key uses the position on screen, while applyStoredUnlock uses gunNumb, so each gun's
  // gunNumb must equal its index in guns plus one.
  prefs.setInt(std::string(V::Keys::gunPrefix) + std::to_string(currentGun), 1);
  prefs.flush();
  show(buyBtn, false, "buyBtn");
  show(selectButton, true, "selectButton");
  if (GunAttributesT<V>* a = attributes(currentGun)) a->locked = false;
}

template <class V>
void GunSelectionT<V>::SelectGun() {
  myAudio.with("GunSelection.myAudio.Play", [](AudioSource& a) { a.play(); });
  SettingsStore& prefs = engine().prefs();
  // Gun 3 is stored as 2. The flush comes before the scene load starts.
  prefs.setInt(V::Keys::currentGun, currentGun - 1);
  prefs.flush();
  if (GameObject* g = gun(currentGun)) g->setActive(false);
  LoadingDailog.with("GunSelection.LoadingDailog.SetActive",
                     [](Transform& t) { t.gameObject().setActive(true); });
  startRoutine(loadRoutine("GamePlay"));
}

// Leaves like SelectGun but stores nothing, so the earlier choice stands.
template <class V>
void GunSelectionT<V>::BackButton() {
  myAudio.with("GunSelection.myAudio.Play", [](AudioSource& a) { a.play(); });
  if (GameObject* g = gun(currentGun)) g->setActive(false);
  LoadingDailog.with("GunSelection.LoadingDailog.SetActive",
                     [](Transform& t) { t.gameObject().setActive(true); });
  startRoutine(loadRoutine("MainMenu"));
}

template <class V>
Routine GunSelectionT<V>::loadRoutine(std::string scene) {
  asyncLevelLoad = engine().loadSceneAsync(scene);
  // The member keeps the operation alive while the wait holds a raw pointer to it. A null load
  // ends the routine at once.
  if (asyncLevelLoad) co_await WaitUntilDone{asyncLevelLoad.get()};
}

template class GunSelectionT<Qen>;
template class GunSelectionT<Zyr>;

}  // namespace tw::game
