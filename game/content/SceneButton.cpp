#include "game/content/SceneButton.h"

#include "engine/runtime/Engine.h"

namespace tw::game {

void SceneButton::LoadScene(std::string sceneName) {
  engine().loadScene(sceneName);
}

}  // namespace tw::game
