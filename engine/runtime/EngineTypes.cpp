#include "engine/runtime/EngineTypes.h"

#include "engine/scene/GameObject.h"

namespace tw {

void registerSceneTypes() {
  TW_REGISTER(Component);
  TW_REGISTER(Transform);
}

void registerEngineTypes() {
  static bool done = false;
  if (done) return;
  done = true;
  registerSceneTypes();
  registerVirtualControlTypes();
  registerUiTypes();
  registerPhysicsTypes();
  registerParticleTypes();
  registerAnimationTypes();
  registerNavigationTypes();
  registerAudioTypes();
  registerRenderTypes();
  registerStandardTypes();
}

}  // namespace tw
