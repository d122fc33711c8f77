#pragma once
// Cycles the status texts of a loading panel every 6 s while it lives.
#include "engine/core/Routine.h"
#include "engine/scene/Component.h"
#include "engine/ui/Text.h"

namespace tw::game {

class DownloadingText : public Component {
 public:
  Ref<Text> Downloading;
  static Ref<DownloadingText> instance;

  void onCreate() override { instance = this; }
  void onStart() override;

  TW_REFLECT(DownloadingText, Component) { TW_FIELD(Downloading); }

 private:
  Routine showDownloadingImages();
};

}  // namespace tw::game
