#include "engine/core/EngineTypes.h"

namespace tw {

void registerRenderTypes() {}

}  // namespace tw
