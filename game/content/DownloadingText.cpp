#include "game/content/DownloadingText.h"

namespace tw::game {

Ref<DownloadingText> DownloadingText::instance;

void DownloadingText::onStart() {
  startRoutine(showDownloadingImages());
}

Routine DownloadingText::showDownloadingImages() {
  static constexpr const char* kTexts[] = {"Initilizing Assets...", "Downloading Game Assets...",
                                           "Getting Game Ready..."};
  for (const char* text : kTexts) {
    if (Text* t = Downloading.get()) t->text = text;
    co_await WaitSeconds{6};
  }
  startRoutine(showDownloadingImages());
}

}  // namespace tw::game
