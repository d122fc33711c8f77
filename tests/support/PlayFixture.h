#pragma once
// One game's play scene, opened, with helpers to put small targets into it:
// objects are built inactive, take their components and field values, and
// come alive together (so that created hooks see the fields).
#include <string>

#include "engine/physics/BoxCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"
#include "game/level/GameManager.h"
#include "support/GameFixture.h"

namespace tw::test {

template <class V>
class PlayFixture : public GameFixture {
 protected:
  void SetUp() override { open(std::string(V::kPlayScene)); }

  game::GameManagerT<V>& gm() { return *game::GameManagerT<V>::instance.get(); }
  int score() const { return pref(V::Keys::score); }
  bool objectiveCheckPending() { return gm().isCallPending("checkAfterWait"); }

  // An object that is not yet active in the hierarchy (made inactive itself
  // unless its parent is not yet active); `live` brings it in.
  GameObject* make(std::string name, std::string tag = "Untagged", Vec3 at = {},
                   GameObject* parent = nullptr) {
    GameObject* o = engine_->createObject(std::move(name), parent ? &parent->transform() : nullptr);
    if (o->activeInHierarchy()) o->setActive(false);
    o->setTag(std::move(tag));
    o->transform().setPosition(at);
    return o;
  }
  template <class C>
  C& add(GameObject* o) {
    return *o->template addComponent<C>();
  }
  GameObject* live(GameObject* o) {
    o->setActive(true);
    return o;
  }
  // A box with a body, in the air far from the scene's own objects.
  GameObject* box(std::string name, std::string tag, Vec3 at, bool kinematic,
                  GameObject* parent = nullptr) {
    GameObject* o = make(std::move(name), std::move(tag), at, parent);
    add<BoxCollider>(o);
    auto& b = add<Rigidbody>(o);
    b.setUseGravity(false);
    b.setIsKinematic(kinematic);
    return o;
  }
  int logLines(std::string_view part) const {
    int n = 0;
    for (auto& l : this->log_.lines())
      if (l.text.find(part) != std::string::npos) ++n;
    return n;
  }
  GameObject* templ(std::string_view name) { return engine_->templateByName(name); }
  int countNamed(std::string_view name) const {
    int n = 0;
    engine_->forEachObject([&](GameObject& o) {
      if (o.name() == name && !o.destroyMarked()) ++n;
    });
    return n;
  }
};

}  // namespace tw::test
