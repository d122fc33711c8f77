#pragma once
// Steps every playing particle emitter in each physics step, after the
// physics world's own step (so particles see where bodies went), then sends
// the emitters' hit reports.
#include <vector>

#include "engine/runtime/Engine.h"

namespace tw {

class ParticleSystem;
class PhysicsWorld;

class ParticleWorld : public EngineSystem {
 public:
  explicit ParticleWorld(Engine& engine);
  ~ParticleWorld() override;

  PhysicsWorld& physics() { return physics_; }
  // The emitters, for drawing; removed ones leave null entries.
  const std::vector<ParticleSystem*>& systems() const { return systems_; }
  void onFixedStep() override;

 private:
  friend class ParticleSystem;
  void add(ParticleSystem& s);
  void remove(ParticleSystem& s);

  PhysicsWorld& physics_;
  std::vector<ParticleSystem*> systems_;
  size_t holes_ = 0;
};

}  // namespace tw
