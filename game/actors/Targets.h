#pragma once
// Small steps that every damageable target shares: paying score (with its
// pop-up), telling the mission director, effects spawned for a while, map
// icons, the flash of a hit.
#include <string_view>

#include "engine/core/Reflection.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/standard/HitFlash.h"
#include "engine/standard/MinimapItem.h"
#include "engine/standard/ScorePopups.h"
#include "game/core/Score.h"
#include "game/level/GameManager.h"

namespace tw::game {

// A target whose object is already on its way out (destroyed earlier in this
// frame, or by something else than its own death) takes no more deaths: no
// second score, report or effect.
inline bool leaving(const Component& c) {
  return c.gameObject().destroyMarked();
}

// Adds to the stored score and shows the amount rising from `at` (when the
// scene has a pop-up pool).
template <class V>
void payScore(Engine& e, int amount, Vec3 at) {
  addToStoredScore(e.prefs(), V::Keys::score, amount);
  if (ScorePopups* p = ScorePopups::current()) p->show(at, amount);
}

// A target that takes a hit flashes, when it has a flash.
inline void flashHit(GameObject& o) {
  if (HitFlash* f = o.getComponent<HitFlash>()) f->Flash();
}

template <class V>
void reportTargetGone() {
  GameManagerT<V>::instance.with("GameManager.instance.updateSubObjective",
                                 [](auto& gm) { gm.updateSubObjective(); });
}

inline void showObject(const Ref<GameObject>& o, bool on) {
  if (GameObject* g = o.get()) g->setActive(on);
}

// Spawns a copy of `effect` at a pose and removes it `life` seconds later;
// an unset effect spawns nothing.
inline GameObject* spawnFor(Engine& e, const TemplateRef& effect, Vec3 at, Quat rot, double life) {
  GameObject* t = effect.get();
  if (!t) return nullptr;
  GameObject* copy = e.spawn(t, at, rot);
  if (copy) e.destroy(copy, life);
  return copy;
}

// Hides the map icon on the object, or on the nearest ancestor that has one.
inline void hideMapIcon(GameObject& o, bool alsoAncestors) {
  MinimapItem* item =
      alsoAncestors ? o.getComponentInParent<MinimapItem>() : o.getComponent<MinimapItem>();
  if (item) item->HideIcon();
}

}  // namespace tw::game
