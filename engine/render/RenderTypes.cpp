#include "engine/core/EngineTypes.h"
#include "engine/render/Camera.h"

namespace tw {

void registerRenderTypes() {
  TW_REGISTER(Camera);
}

}  // namespace tw
