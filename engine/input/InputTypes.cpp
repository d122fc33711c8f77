/*
 * Registers the three on-screen input components with the engine's type system through
 * TW_REGISTER.
 */
#include "engine/core/EngineTypes.h"
#include "engine/input/TouchLookArea.h"
#include "engine/input/VirtualButton.h"
#include "engine/input/VirtualJoystick.h"

namespace tw {

void registerInputTypes() {
  TW_REGISTER(VirtualButton);
  TW_REGISTER(VirtualJoystick);
  TW_REGISTER(TouchLookArea);
}

}  // namespace tw
