#pragma once
// The games' animation controllers straight from the content folder, so
// that tests drive the parameters the scenes' data really has.
#include <fstream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/animation/AnimatorController.h"

namespace tw::test {

inline std::shared_ptr<AnimatorController> gameController(const std::string& name) {
  std::ifstream in(std::string(TWINFORM_ASSETS_DIR) + "/games/animation/" + name + ".json");
  nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
  std::string err;
  return AnimatorController::fromJson(name, j, nullptr, err);
}

}  // namespace tw::test
