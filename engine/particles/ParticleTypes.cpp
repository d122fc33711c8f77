#include "engine/core/EngineTypes.h"

namespace tw {

void registerParticleTypes() {}

}  // namespace tw
