#pragma once
// A car with health (parked, or a mission target). Sits on the car's body
// object, whose parent is the car's root; a wreck bursts, falls apart into
// physical pieces, pays score and leaves its objective group. The wreck
// gives `carMesh` and every other renderer under the body (but effects) the
// wrecked material.
#include <vector>

#include "engine/physics/BoxCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/Component.h"

namespace tw::game {

template <class V>
class CarDamageT : public Component {
 public:
  Ref<GameObject> ShowupText;
  float health = 20;
  TemplateRef blast;
  std::vector<Ref<MeshRenderer>> carMesh;
  AssetRef<Material> destoryedMaterial;
  bool forEnvironment = false;

  void onStart() override;

  void ReduceCarHealth(float damage);
  void DisableText();
  bool isDead() const { return dead; }

  TW_REFLECT(CarDamageT, Component) {
    TW_FIELD(ShowupText);
    TW_FIELD(health);
    TW_FIELD(blast);
    TW_FIELD(carMesh);
    TW_FIELD(destoryedMaterial);
    TW_FIELD(forEnvironment);
    TW_FIELD(dead);
    TW_OP(ReduceCarHealth);
    TW_OP(DisableText);
  }

 private:
  void wreck();

  std::vector<Ref<BoxCollider>> bxc;
  std::vector<Ref<Rigidbody>> rb;
  bool dead = false;
};

}  // namespace tw::game
