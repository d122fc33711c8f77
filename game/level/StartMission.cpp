#include "game/level/StartMission.h"

#include "engine/physics/Rigidbody.h"
#include "engine/scene/GameObject.h"
#include "game/level/GameManager.h"

#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/GameObject.h"
#include "game/core/Variant.h"
#include "game/level/GameManager.h"

namespace tw::game {

template <class V>
void StartMissionT<V>::onTriggerEnter(Collider& other) {
  GameObject& who = other.gameObject();
  if (!who.compareTag("Player")) return;
  Rigidbody* body = other.attachedRigidbody();
  if (!body) body = who.getComponent<Rigidbody>();
  if (body) body->setIsKinematic(true);
  GameManagerT<V>::instance.with("GameManager.instance.ActiveMissionDailog", [this](auto& gm) {
    gm.ActiveMissionDailog(missionNumb, missionText);
  });
}

template class StartMissionT<Qen>;
template class StartMissionT<Zyr>;

}  // namespace tw::game
