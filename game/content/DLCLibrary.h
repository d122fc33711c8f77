#pragma once
// The content library: reads the content list, shows one row per bundle
// with its state, downloads a bundle on request, loads every cached bundle
// and offers each of their scenes as a button.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/BundleSource.h"
#include "engine/core/Reflection.h"
#include "engine/core/Routine.h"
#include "engine/math/Color.h"
#include "engine/scene/Component.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

namespace tw::game {

class DLCLibrary : public Component {
 public:
  static constexpr const char* kHolder = "DLCLibrary";
  static constexpr double kDefaultMaxEntries = 1000;
  static constexpr size_t kRowsPerFrame = 32;

  // Empty in the scene: the setting "content.list".
  std::string dlcListUrl;
  Ref<Transform> dlcRootContainer;
  TemplateRef dlcTemplate;
  Ref<Transform> sceneContainer;
  Ref<Button> sceneTemplate;
  Ref<Text> lableText;
  std::vector<std::string> dlcNames;
  std::vector<std::string> dlcUrls;
  std::vector<std::string> sceneNames;

  static Ref<DLCLibrary> main;
  static std::string dlcPath;
  static void resetStatics();

  const std::vector<std::shared_ptr<BundleSource>>& assetBundles() const { return assetBundles_; }

  void onStart() override;
  void Init();
  void ShowDLC();
  void ShowScenes();
  void LoadAssetBundleScene(std::string sceneName);
  void startReload();

  TW_REFLECT(DLCLibrary, Component) {
    TW_STATIC(main);
    TW_FIELD(dlcListUrl);
    TW_FIELD(dlcRootContainer);
    TW_FIELD(dlcTemplate);
    TW_FIELD(sceneContainer);
    TW_FIELD(sceneTemplate);
    TW_FIELD(lableText);
    TW_FIELD(dlcNames);
    TW_FIELD(dlcUrls);
    TW_STATIC(dlcPath);
    TW_FIELD(sceneNames);
    TW_OP(Init);
    TW_OP(ShowDLC);
    TW_OP(ShowScenes);
    TW_OP(LoadAssetBundleScene);
    r.op("ReloadDLC", &DLCLibrary::startReload);
  }

 private:
  Routine start();
  Routine LoadDLC();
  Routine ReloadDLC();
  void unloadAll();
  size_t rowCount() const;
  // Makes the rows from `from` on, a frame's worth; returns the next one.
  size_t makeRows(size_t from);
  Routine makeMoreRows(size_t next, uint64_t shown);

  std::vector<std::shared_ptr<BundleSource>> assetBundles_;
  bool loadBusy_ = false;
  uint64_t rowsShown_ = 0;  // counts ShowDLC calls
};

}  // namespace tw::game
