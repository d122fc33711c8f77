/*
 * Tells live elements from data by their object's template state.
 */
#include "engine/ui/Selectable.h"

#include "engine/scene/GameObject.h"

namespace tw {

bool isLiveElement(const Component& c) {
  return !c.gameObject().isTemplate();
}

}  // namespace tw
