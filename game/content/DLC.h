#pragma once
// One row of the library: one bundle.
#include <filesystem>
#include <string>

#include "engine/core/Routine.h"
#include "engine/math/Color.h"
#include "engine/scene/Component.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

namespace tw::game {

class DLC : public Component {
 public:
  Ref<Image> iamge;
  Ref<Image> backGround;
  Ref<Text> nameText;
  Ref<Slider> progressBar;
  Ref<Button> downloadButton;
  Color availableColor = Color::white();
  Color downloadedColor = Color::white();
  std::string bundleUrl;
  // Shows the cache file; never used as a path (see cacheFile_).
  std::string filePath;

  void Init(const std::string& dlcName, const std::string& dlcUrl);
  void Download();

  TW_REFLECT(DLC, Component) {
    TW_FIELD(iamge);
    TW_FIELD(backGround);
    TW_FIELD(nameText);
    TW_FIELD(progressBar);
    TW_FIELD(downloadButton);
    TW_FIELD(availableColor);
    TW_FIELD(downloadedColor);
    TW_FIELD(bundleUrl);
    TW_FIELD(filePath);
    TW_OP(Download);
  }

 private:
  Routine StartDownLoad();

  // The cache file Init named for the bundle, a checked name in the cache
  // folder: the one path the row writes to.
  std::filesystem::path cacheFile_;
};

}  // namespace tw::game
