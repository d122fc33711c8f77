#include "engine/ui/VirtualButton.h"

#include "engine/input/Input.h"
#include "engine/runtime/Engine.h"

namespace tw {

void VirtualButton::Press() {
  if (buttonName.empty()) {
    Log::warning("VirtualButton on " + gameObject().path() + " has no button name");
    return;
  }
  Engine::current().input().virtualInput().press(buttonName);
  held_ = true;
}

void VirtualButton::Release() {
  held_ = false;
  if (buttonName.empty()) return;
  Engine::current().input().virtualInput().release(buttonName);
}

void VirtualButton::onDisable() {
  if (held_) Release();
}

}  // namespace tw
