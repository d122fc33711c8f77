#include "game/content/ContentTypes.h"

#include "game/content/AssetsLoadingScript.h"
#include "game/content/ConsentScript.h"
#include "game/content/DLCLibrary.h"
#include "game/content/LaunchButton.h"

namespace tw::game {

void registerContentTypes() {
  TW_REGISTER(ConsentScript);
  TW_REGISTER(MM);
  TW_REGISTER(SceneButton);
  TW_REGISTER(AssetsLoadingScript);
  TW_REGISTER(DLCLibrary);
  TW_REGISTER(DLC);
  registerComponent<DLCButtonActionOnStartUp>("DLCButtonActionOnStartUp");
  registerComponent<DLCButton>("DLCButton");
  TW_REGISTER(DownloadingText);
  TW_REGISTER(StartCalls);
  TW_REGISTER(PanelSwitch);
}

}  // namespace tw::game
