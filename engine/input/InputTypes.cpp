#include "engine/core/EngineTypes.h"

namespace tw {

void registerInputTypes() {}

}  // namespace tw
