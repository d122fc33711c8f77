#pragma once
// Where sound is heard from: positional sources are placed relative to the
// enabled listener's object (usually the camera). The one enabled last wins.
#include "engine/scene/Component.h"

namespace tw {

class AudioListener : public Component {
 public:
  void onEnable() override;
  void onDisable() override;

  TW_REFLECT(AudioListener, Component) { (void)r; }
};

}  // namespace tw
