#include "engine/core/EngineTypes.h"

namespace tw {

void registerAnimationTypes() {}

}  // namespace tw
