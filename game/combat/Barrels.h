#pragma once
// A group of barrels that goes up in one call: the pieces drop as physics
// bodies, a fire shows, and the group is removed 3 s later.
#include <vector>

#include "engine/physics/Rigidbody.h"
#include "engine/scene/Component.h"

namespace tw::game {

template <class V>
class BarrelsT : public Component {
 public:
  Ref<GameObject> InsideFire;

  void onStart() override;

  void Destroy();
  void DelayUpdate();

  TW_REFLECT(BarrelsT, Component) {
    TW_FIELD(InsideFire);
    TW_OP(Destroy);
    TW_OP(DelayUpdate);
  }

 private:
  std::vector<Ref<Rigidbody>> rb;
};

}  // namespace tw::game
