// The benchmarks' game world: an engine with the game's types, a host that
// only records, the shipped content, and one of its scenes loaded.
#pragma once

#include <memory>
#include <string>

#include "engine/platform/HostLayer.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/ContentSource.h"
#include "game/GameTypes.h"
#include "game/host/SendMsgAndroidUtil.h"

namespace tw::bench {

inline std::unique_ptr<Engine> loadShippedScene(const char* scene) {
  auto engine = std::make_unique<Engine>();
  registerGameTypes();
  HostLayer::setBackend(makeRecordingHost());
  game::SendMsgAndroidUtil::resetStatics();
  engine->setMainContent(
      std::make_unique<FolderSource>(std::string(TWINFORM_ASSETS_DIR) + "/content"));
  engine->addContentSource(
      std::make_shared<FolderSource>(std::string(TWINFORM_ASSETS_DIR) + "/games"));
  engine->loadSceneNow(scene);
  return engine;
}

}  // namespace tw::bench
