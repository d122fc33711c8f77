#include "engine/particles/ParticleWorld.h"

#include <algorithm>

#include "engine/particles/ParticleSystem.h"
#include "engine/physics/PhysicsWorld.h"

namespace tw {

// Made first, the physics world steps first.
ParticleWorld::ParticleWorld(Engine& engine) : physics_(engine.system<PhysicsWorld>()) {
  systems_.reserve(64);
}

ParticleWorld::~ParticleWorld() {
  for (ParticleSystem* s : systems_)
    if (s) s->world_ = nullptr;
}

void ParticleWorld::add(ParticleSystem& s) {
  if (s.world_ == this) return;
  s.world_ = this;
  systems_.push_back(&s);
}

void ParticleWorld::remove(ParticleSystem& s) {
  if (s.world_ != this) return;
  auto it = std::find(systems_.begin(), systems_.end(), &s);
  if (it != systems_.end()) {
    *it = nullptr;
    ++holes_;
  }
  s.world_ = nullptr;
  // Reports of the last step no longer reach a stopped emitter.
  s.hitObjects_.clear();
}

void ParticleWorld::onFixedStep() {
  const float dt = static_cast<float>(Time::kFixedStep);
  // Emitters added by a report wait for the next step.
  const size_t n = systems_.size();
  for (size_t i = 0; i < n; ++i)
    if (ParticleSystem* s = systems_[i]) s->simulate(dt);
  for (size_t i = 0; i < n; ++i)
    if (ParticleSystem* s = systems_[i]) s->report();
  if (holes_) {
    std::erase(systems_, nullptr);
    holes_ = 0;
  }
}

}  // namespace tw
