#include "engine/core/EngineTypes.h"

namespace tw {

void registerUiTypes() {}

}  // namespace tw
