/*
 * Keeps the enabled ambient lights in one shared list, in enabling order, so the earliest still
 * alive is current and the next takes over when it goes.
 */
#include "engine/render/AmbientLight.h"

#include <algorithm>

namespace tw {
namespace {

std::vector<Ref<AmbientLight>>& live() {
  static std::vector<Ref<AmbientLight>> v;
  return v;
}

}  // namespace

AmbientLight* AmbientLight::current() {
  for (const Ref<AmbientLight>& r : live())
    if (AmbientLight* a = r.get()) return a;
  return nullptr;
}

void AmbientLight::onEnable() {
  live().push_back(this);
}

void AmbientLight::onDisable() {
  std::erase_if(live(), [this](const Ref<AmbientLight>& r) { return !r || r.get() == this; });
}

}  // namespace tw
