/*
 * Turns physics callbacks into lines of text that tests can compare. A test places objects, adds
 * shapes, bodies and recorders to them, runs frames, then drains the log with take(). Recorders
 * are components and hold no link to the fixture: they write through a global pointer, which the
 * fixture aims at its own log for as long as it lives. Only objects given a recorder by listen()
 * leave lines.
 */
#pragma once
// A headless engine with helpers that place shapes and bodies, and a
// component that writes down every physics callback it hears.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/SphereCollider.h"
#include "engine/scene/GameObject.h"
#include "support/EngineFixture.h"

namespace tw::test {

// Lines such as "Mover trigger-enter Zone" or "Ball contact-stay Floor".
inline std::vector<std::string>* gPhysicsLog = nullptr;

class CallbackRecorder : public Component {
 public:
  void onTriggerEnter(Collider& c) override { note("trigger-enter", c); }
  void onTriggerStay(Collider& c) override { note("trigger-stay", c); }
  void onTriggerExit(Collider& c) override { note("trigger-exit", c); }
  void onContactEnter(const Contact& c) override {
    lastContact = c;
    note("contact-enter", *c.otherCollider);
  }
  void onContactStay(const Contact& c) override {
    lastContact = c;
    note("contact-stay", *c.otherCollider);
  }
  // Does not store its contact, so after a touch has ended lastContact still holds the last enter
  // or stay.
  void onContactExit(const Contact& c) override { note("contact-exit", *c.otherCollider); }

  Contact lastContact;

  TW_REFLECT(CallbackRecorder, Component) { (void)r; }

 private:
  // Names the object that carries the other shape, not the body that shape may belong to. Without
  // a fixture's log the line is dropped.
  void note(const char* what, Collider& other) {
    if (gPhysicsLog)
      gPhysicsLog->push_back(gameObject().name() + " " + what + " " + other.gameObject().name());
  }
};

class PhysicsFixture : public EngineFixture {
 protected:
  PhysicsFixture() {
    TW_REGISTER(CallbackRecorder);
    gPhysicsLog = &log;
    world = &engine_->system<PhysicsWorld>();
  }
  // The engine belongs to the base class and outlives log, so the pointer is cleared first: a
  // callback during teardown must not write to a destroyed vector.
  ~PhysicsFixture() override { gPhysicsLog = nullptr; }

  GameObject* object(const std::string& name, Vec3 pos = {}, GameObject* parent = nullptr) {
    GameObject* o = engine_->createObject(name, parent ? &parent->transform() : nullptr);
    // A world position, set after parenting: a child placed at y = 0.3 under a parent at y = 1
    // hangs 0.7 m below it.
    o->transform().setPosition(pos);
    return o;
  }
  BoxCollider* box(GameObject* o, Vec3 size, bool trigger = false) {
    auto* c = o->addComponent<BoxCollider>();
    c->size = size;
    c->isTrigger = trigger;
    return c;
  }
  SphereCollider* sphere(GameObject* o, float radius, bool trigger = false) {
    auto* c = o->addComponent<SphereCollider>();
    c->radius = radius;
    c->isTrigger = trigger;
    return c;
  }
  Rigidbody* body(GameObject* o, bool kinematic = false, bool gravity = true, float mass = 1) {
    auto* b = o->addComponent<Rigidbody>();
    b->setMass(mass);
    b->setIsKinematic(kinematic);
    b->setUseGravity(gravity);
    return b;
  }
  CallbackRecorder* listen(GameObject* o) { return o->addComponent<CallbackRecorder>(); }
  // The lines written since the last call.
  std::vector<std::string> take() { return std::exchange(log, {}); }
  // Lines of one step, in order, without stays.
  static std::vector<std::string> withoutStays(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (auto& l : lines)
      if (l.find("-stay") == std::string::npos) out.push_back(l);
    return out;
  }

  PhysicsWorld* world = nullptr;
  std::vector<std::string> log;
};

}  // namespace tw::test
