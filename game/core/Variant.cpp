/*
 * Sorts scenes by game through the prefix of the scene's name.
 */
#include "game/core/Variant.h"

namespace tw::game {

int gameOfScene(std::string_view sceneName) {
  if (sceneName.starts_with(Qen::kClassPrefix)) return 1;
  if (sceneName.starts_with(Zyr::kClassPrefix)) return 2;
  return 0;
}

}  // namespace tw::game
