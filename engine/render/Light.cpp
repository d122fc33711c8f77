/*
 * Enabled lights enter one shared list and leave it when disabled; sun() picks from that list.
 */
#include "engine/render/Light.h"

#include <algorithm>

namespace tw {
namespace {

std::vector<Ref<Light>>& live() {
  static std::vector<Ref<Light>> v;
  return v;
}

}  // namespace

const std::vector<Ref<Light>>& Light::all() {
  return live();
}

Light* Light::sun() {
  Light* first = nullptr;
  for (const Ref<Light>& r : live()) {
    Light* l = r.get();
    if (!l || l->type != Type::Directional) continue;
    if (l->shadows) return l;
    if (!first) first = l;
  }
  return first;
}

void Light::onEnable() {
  live().push_back(this);
}

void Light::onDisable() {
  // Also clears out entries whose light is gone; until then sun() has to skip them.
  std::erase_if(live(), [this](const Ref<Light>& r) { return !r || r.get() == this; });
}

}  // namespace tw
