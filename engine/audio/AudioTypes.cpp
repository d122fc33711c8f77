#include "engine/core/EngineTypes.h"

namespace tw {

void registerAudioTypes() {}

}  // namespace tw
