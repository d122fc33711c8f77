#pragma once
// The launch buttons of the app menu: DLCButtonActionOnStartUp (game one)
// and DLCButton (game two). Each tells the host which game starts, loads
// the game's content bundle from the cache and opens the game's first scene,
// showing the progress; game two downloads its bundle on request first.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/BundleManager.h"
#include "engine/core/Asset.h"
#include "engine/core/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneLoadOperation.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "game/core/Variant.h"

namespace tw::game {

template <class V>
class LaunchButtonT : public Component {
 public:
  static constexpr const char* kHolder = isGameOne<V> ? "DLCButtonActionOnStartUp" : "DLCButton";

  bool isDropBox = false;
  AssetRef<Sprite> availableImage;
  AssetRef<Sprite> downloadImage;
  bool downloaded = false;
  // Empty in the scene: the setting "content.bundle.<game>".
  std::string dlcUrl;
  std::string nextSceneName;
  Ref<GameObject> loading;
  Ref<Slider> progressSlider;
  Ref<Text> loadingText;
  Ref<GameObject> internetPanel;
  Ref<Text> percentageText;
  int percenTage = 0;
  std::string dlcPath;
  std::string filePath;
  std::vector<std::string> sceneNames;
  float progressSliderValue = 0;
  bool checkIsFileDownloaded = false;
  bool checkIsDownloading = false;
  bool firstTime = false;

  static std::shared_ptr<BundleSource> assetBundle;
  static void resetStatics() { assetBundle.reset(); }

  void onStart() override;
  void onUpdate() override;

  void onPlay();
  void LoadDLCAsset();
  void Download();
  void download() {}
  void StopDownload();
  void DisableInternetPanel();
  void SetDownloadIamge();
  void LoadScene(std::string sceneName);
  bool isGameDownloaded();
  std::string getFilePath();
  void setFilePath();

  Button* button() const { return button_.get(); }
  Image* buttonImage() const { return buttonImage_.get(); }
  const std::shared_ptr<BundleLoadOperation>& assetbundleLoading() const {
    return assetbundleLoading_;
  }

  TW_REFLECT(LaunchButtonT, Component) {
    TW_FIELD(isDropBox);
    TW_FIELD(availableImage);
    TW_FIELD(downloadImage);
    TW_FIELD(downloaded);
    TW_FIELD(dlcUrl);
    TW_FIELD(nextSceneName);
    TW_FIELD(loading);
    TW_FIELD(progressSlider);
    TW_FIELD(loadingText);
    TW_FIELD(internetPanel);
    TW_FIELD(percentageText);
    TW_FIELD(percenTage);
    TW_FIELD(dlcPath);
    TW_FIELD(filePath);
    TW_FIELD(sceneNames);
    TW_FIELD(progressSliderValue);
    TW_FIELD(checkIsFileDownloaded);
    TW_FIELD(checkIsDownloading);
    if constexpr (!isGameOne<V>) TW_FIELD(firstTime);
    TW_OP(onPlay);
    TW_OP(LoadDLCAsset);
    TW_OP(Download);
    TW_OP(download);
    TW_OP(StopDownload);
    TW_OP(DisableInternetPanel);
    TW_OP(SetDownloadIamge);
    TW_OP(LoadScene);
    if constexpr (isGameOne<V>) {
      TW_OP(isGameDownloaded);
      TW_OP(getFilePath);
    } else {
      TW_OP(setFilePath);
    }
  }

 private:
  Routine LoadDLC();
  Routine LoadMenuScene();
  Routine StartDownLoad();
  void completeDownload();
  void setLoadingText(bool on);
  void setPanel(const Ref<GameObject>& panel, bool on);
  // Sets dlcPath (creating the folder), filePath and cacheFile_ from `name`;
  // false when the name is refused.
  bool setPaths(const std::string& name);
  // After a load found no usable cache file: the game shows as not downloaded.
  void notDownloaded();

  // The cache file every read, write and delete goes to, always a checked
  // name in the cache folder. dlcPath and filePath show it but are never
  // used as paths: a scene, a bundle or a script can set them to anything.
  std::filesystem::path cacheFile_;
  Ref<Button> button_;
  Ref<Image> buttonImage_;
  std::shared_ptr<BundleLoadOperation> assetbundleLoading_;
  std::shared_ptr<SceneLoadOperation> loadingMenuScene_;
  bool loadBusy_ = false;
  bool menuSceneAsked_ = false;  // game two: onPlay's scene load makes the switch
};

using DLCButtonActionOnStartUp = LaunchButtonT<Qen>;
using DLCButton = LaunchButtonT<Zyr>;

}  // namespace tw::game
