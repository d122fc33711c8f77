#pragma once
// Small helpers shared by the player's components: showing scene objects
// through checkable references, children by index that may be missing.
#include <string>
#include <string_view>

#include "engine/core/Reflection.h"
#include "engine/scene/GameObject.h"

namespace tw::game::player {

inline void show(const Ref<GameObject>& o, bool on) {
  if (GameObject* g = o.get()) g->setActive(on);
}

// Child i of t, or null when t is missing or has fewer children.
inline Transform* childAt(const Transform* t, int i) {
  if (!t || i < 0 || i >= t->childCount()) return nullptr;
  return t->child(i);
}

inline void showChild(const Transform* t, int i, bool on) {
  if (Transform* c = childAt(t, i)) c->gameObject().setActive(on);
}

// Puts the virtual button on `button` into its released state.
void releaseVirtualButton(const Ref<GameObject>& button);

// Places a screen-space element (the crosshair) at the screen point of
// `world` as seen by the camera on `cam`.
void placeOnScreen(const Ref<GameObject>& element, const Transform* cam, Vec3 world);

}  // namespace tw::game::player
