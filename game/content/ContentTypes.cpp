#include "game/content/ContentTypes.h"

#include "game/content/ConsentScript.h"

namespace tw::game {

void registerContentTypes() {
  TW_REGISTER(ConsentScript);
  TW_REGISTER(MM);
  TW_REGISTER(SceneButton);
}

}  // namespace tw::game
