#include "engine/runtime/EngineTypes.h"

#include "engine/navigation/NavMeshAgent.h"
#include "engine/navigation/NavMeshSurface.h"

namespace tw {

void registerNavigationTypes() {
  TW_REGISTER(NavMeshSurface);
  TW_REGISTER(NavMeshAgent);
}

}  // namespace tw
