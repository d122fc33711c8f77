#pragma once
// A headless engine with helpers to lay out walkable floors and agents.
#include <gtest/gtest.h>

#include <vector>

#include "engine/navigation/NavMeshAgent.h"
#include "engine/navigation/NavMeshSurface.h"
#include "engine/navigation/NavigationSystem.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "support/EngineFixture.h"

namespace tw::test {

class NavFixture : public EngineFixture {
 protected:
  // A flat floor of `sx` × `sz` metres, its top at `y`.
  NavMeshSurface* floor(float sx, float sz, float y = 0, std::vector<Vec3> obstacles = {}) {
    GameObject* o = engine_->createObject("Floor");
    o->transform().setPosition({0, y, 0});
    auto* s = o->addComponent<NavMeshSurface>();
    s->size = {sx, 0, sz};
    s->obstacles = std::move(obstacles);
    return s;
  }
  NavMeshAgent* agent(Vec3 at, const char* name = "Agent") {
    GameObject* o = engine_->createObject(name);
    o->transform().setPosition(at);
    return o->addComponent<NavMeshAgent>();
  }
  NavigationSystem& nav() { return engine_->system<NavigationSystem>(); }
  static Vec3 pos(const NavMeshAgent* a) { return a->transform().position(); }
  static float flatDistance(Vec3 a, Vec3 b) { return Vec3::distance({a.x, 0, a.z}, {b.x, 0, b.z}); }

  // Runs frames until `done` holds or `seconds` of game time have passed.
  template <class F>
  bool runUntil(F done, double seconds) {
    double end = engine_->time().time() + seconds;
    while (engine_->time().time() < end) {
      frames();
      if (done()) return true;
    }
    return false;
  }
  bool arrived(const NavMeshAgent* a) {
    return !a->pathPending() && a->hasPath() && a->velocity().length() < 1e-3f;
  }
  int errorsContaining(std::string_view text) const {
    int n = 0;
    for (auto& l : log_.lines())
      if (l.level == LogLevel::Error && l.text.find(text) != std::string::npos) ++n;
    return n;
  }
};

}  // namespace tw::test
