#pragma once
// One gun of the gun selection screen: its price and whether it is unlocked.
#include "engine/scene/Component.h"

namespace tw::game {

template <class V>
class GunAttributesT : public Component {
 public:
  int gunNumb = 1;
  bool locked = true;
  float price = 2;

  void onStart() override;
  // Clears `locked` when the gun's unlock is stored. Done before the first
  // frame, and by the selection when it shows a gun whose first frame has
  // not come yet, so that the buttons it shows are right at once.
  void applyStoredUnlock();

  TW_REFLECT(GunAttributesT, Component) {
    TW_FIELD(gunNumb);
    TW_FIELD(locked);
    TW_FIELD(price);
  }
};

}  // namespace tw::game
