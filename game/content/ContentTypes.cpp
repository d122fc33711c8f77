#include "game/content/ContentTypes.h"

#include "game/content/AssetsLoadingScript.h"
#include "game/content/ConsentScript.h"
#include "game/content/DLC.h"
#include "game/content/DLCLibrary.h"
#include "game/content/DownloadingText.h"
#include "game/content/LaunchButton.h"
#include "game/content/MM.h"
#include "game/content/PanelSwitch.h"
#include "game/content/SceneButton.h"
#include "game/content/StartCalls.h"

namespace tw::game {

void registerContentTypes() {
  TW_REGISTER(ConsentScript);
  TW_REGISTER(MM);
  TW_REGISTER(SceneButton);
  TW_REGISTER(AssetsLoadingScript);
  TW_REGISTER(DLCLibrary);
  TW_REGISTER(DLC);
  // The name is given as text here, apart from the class name.
  registerComponent<DLCButtonActionOnStartUp>("DLCButtonActionOnStartUp");
  registerComponent<DLCButton>("DLCButton");
  TW_REGISTER(DownloadingText);
  TW_REGISTER(StartCalls);
  TW_REGISTER(PanelSwitch);
}

}  // namespace tw::game
