/*
 * Runs the click listeners behind one isInteractable() check, shared by taps and direct calls.
 */
#include "engine/ui/Button.h"

namespace tw {

bool Button::click() {
  if (!isInteractable()) return false;
  onClick.invoke(this);
  return true;
}

}  // namespace tw
