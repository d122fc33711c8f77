#include "game/menus/GunAttributes.h"

#include "engine/core/SettingsStore.h"
#include "engine/runtime/Engine.h"
#include "game/core/Variant.h"

namespace tw::game {

template <class V>
void GunAttributesT<V>::onStart() {
  applyStoredUnlock();
}

template <class V>
void GunAttributesT<V>::applyStoredUnlock() {
  if (gunNumb == 1) return;
  std::string key = std::string(V::Keys::gunPrefix) + std::to_string(gunNumb);
  if (engine().prefs().getInt(key) == 1) locked = false;
}

template class GunAttributesT<Qen>;
template class GunAttributesT<Zyr>;

}  // namespace tw::game
