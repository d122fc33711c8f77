#include "engine/core/EngineTypes.h"

namespace tw {

void registerPhysicsTypes() {}

}  // namespace tw
