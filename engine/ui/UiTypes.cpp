#include "engine/runtime/EngineTypes.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/VerticalLayoutGroup.h"

namespace tw {

void registerUiTypes() {
  TW_REGISTER(RectTransform);
  TW_REGISTER(Canvas);
  TW_REGISTER(Graphic);
  TW_REGISTER(Text);
  TW_REGISTER(Image);
  TW_REGISTER(Selectable);
  TW_REGISTER(Button);
  TW_REGISTER(Slider);
  TW_REGISTER(Toggle);
  TW_REGISTER(EventTrigger);
  TW_REGISTER(VerticalLayoutGroup);
}

}  // namespace tw
