#include "engine/core/EngineTypes.h"

namespace tw {

void registerNavigationTypes() {}

}  // namespace tw
