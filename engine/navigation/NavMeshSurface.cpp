#include "engine/navigation/NavMeshSurface.h"

#include "engine/navigation/NavigationSystem.h"
#include "engine/runtime/Engine.h"

namespace tw {

void NavMeshSurface::onEnable() {
  system_ = &engine().system<NavigationSystem>();
  system_->addSurface(*this);
}

void NavMeshSurface::onDisable() {
  if (system_) system_->removeSurface(*this);
}

}  // namespace tw
