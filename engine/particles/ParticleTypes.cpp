#include "engine/runtime/EngineTypes.h"
#include "engine/particles/ParticleSystem.h"

namespace tw {

void registerParticleTypes() {
  TW_REGISTER(ParticleSystem);
}

}  // namespace tw
