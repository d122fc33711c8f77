#pragma once
// The start-up loader: makes sure game one's content bundle is cached
// (downloading it, retrying every 2 s while offline, and after a transfer
// that broke off with a growing wait, going on from what arrived), loads it,
// then shows the instructions over a filling bar and opens "MainMenu".
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/BundleSource.h"
#include "engine/core/Routine.h"
#include "engine/net/RetryDelay.h"
#include "engine/scene/Component.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

namespace tw {
class PartialDownload;
}

namespace tw::game {

class AssetsLoadingScript : public Component {
 public:
  static constexpr const char* kHolder = "AssetsLoadingScript";

  std::vector<std::string> Instructions;
  Ref<Text> ShowText;
  int i = 0;
  Ref<Image> FillBar;
  float incrementvalue = 0;
  Ref<GameObject> Disclaimer;
  bool downloaded = false;
  // Empty in the scene: the setting "content.bundle.Qenmara".
  std::string dlcUrl;
  std::string sceneName;
  Ref<GameObject> downloadingPanel;
  Ref<GameObject> internetCheckPanel;
  Ref<Slider> progressSlider;
  std::string dlcPath;
  std::string filePath;
  std::vector<std::string> sceneNames;
  // Starts the chain before the first frame whatever "IsFirsttime" holds,
  // so a scene without a start button never waits.
  bool loadOnStart = false;

  static std::shared_ptr<BundleSource> assetBundle;
  static void resetStatics();

  void onStart() override;

  void LoadDLCButton();
  void StartDisclaimer();
  void StartLoading();
  void barset();
  void Download();
  void DisableInternetPanel();

  TW_REFLECT(AssetsLoadingScript, Component) {
    TW_FIELD(Instructions);
    TW_FIELD(ShowText);
    TW_FIELD(i);
    TW_FIELD(FillBar);
    TW_FIELD(incrementvalue);
    TW_FIELD(Disclaimer);
    TW_FIELD(downloaded);
    TW_FIELD(dlcUrl);
    TW_FIELD(sceneName);
    TW_FIELD(downloadingPanel);
    TW_FIELD(internetCheckPanel);
    TW_FIELD(progressSlider);
    TW_FIELD(dlcPath);
    TW_FIELD(filePath);
    TW_FIELD(sceneNames);
    TW_FIELD(loadOnStart);
    TW_OP(LoadDLCButton);
    TW_OP(StartDisclaimer);
    TW_OP(StartLoading);
    TW_OP(barset);
    TW_OP(Download);
    TW_OP(DisableInternetPanel);
  }

 private:
  Routine LoadDLC();
  Routine StartDownLoad();
  Routine Start_Disclaimer();
  Routine waitforchange();
  void showSlider(bool on);

  // Where the download writes: a checked name in the cache folder, set by
  // LoadDLC. filePath shows it but is never used as a path (a scene or a
  // script can set it to anything).
  std::filesystem::path cacheFile_;
  bool loadBusy_ = false;
  // The instructions and the bar run once per loader.
  bool disclaimerStarted_ = false;
  // An unloadable cached file is deleted and downloaded again, once.
  bool redownloaded_ = false;
  // A download that failed in a way that may pass is tried again after a
  // growing wait, going on from what had arrived.
  RetryDelay retryDelay_;
  std::shared_ptr<PartialDownload> partial_;
};

}  // namespace tw::game
