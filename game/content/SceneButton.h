#pragma once
// A button that opens a scene by name.
#include <string>

#include "engine/scene/Component.h"

namespace tw::game {

class SceneButton : public Component {
 public:
  void LoadScene(std::string sceneName);

  TW_REFLECT(SceneButton, Component) { TW_OP(LoadScene); }
};

}  // namespace tw::game
