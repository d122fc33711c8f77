#include "engine/runtime/EngineTypes.h"
#include "engine/ui/TouchLookArea.h"
#include "engine/ui/VirtualButton.h"
#include "engine/ui/VirtualJoystick.h"

namespace tw {

void registerVirtualControlTypes() {
  TW_REGISTER(VirtualButton);
  TW_REGISTER(VirtualJoystick);
  TW_REGISTER(TouchLookArea);
}

}  // namespace tw
