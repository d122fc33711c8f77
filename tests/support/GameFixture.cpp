/*
 * Puts a recording host and headless ads under the engine, then gathers what the game sends out by
 * listening to the engine's events. Host, ad and message statics outlive a test, so they are reset
 * both before and after it. Tests then open a scene, run frames and look into the collected lists.
 */
#include "support/GameFixture.h"

#include <algorithm>

#include "engine/scene/ContentSource.h"

namespace tw::test {

GameFixture::GameFixture() {
  HostLayer::setBackend(makeRecordingHost());
  game::SendMsgAndroidUtil::resetStatics();
  game::ReciveAndroidMsgUtil::resetStatics();
  AdService::instance().reset();
  AdService::instance().setBackend(makeHeadlessAds());
  observer_ = engine_->addObserver([this](std::string_view type, const json& f) {
    if (type == "host") host.push_back(f["text"].get<std::string>());
    if (type == "ad") ads.push_back(f["placement"].get<int>());
    if (type == "sound")
      sounds.push_back(f["clip"].is_string() ? f["clip"].get<std::string>() : "");
  });
  // The app shell's folder, and the games' scenes straight from the folder
  // the build packs into their bundles.
  engine_->setMainContent(
      std::make_unique<FolderSource>(std::string(TWINFORM_ASSETS_DIR) + "/content"));
  engine_->addContentSource(
      std::make_shared<FolderSource>(std::string(TWINFORM_ASSETS_DIR) + "/games"));
}

GameFixture::~GameFixture() {
  // The observer writes into this object's lists, which die before the base class takes the engine
  // down, so it has to go first.
  engine_->removeObserver(observer_);
  HostLayer::setBackend(nullptr);
  AdService::instance().reset();
  game::SendMsgAndroidUtil::resetStatics();
  game::ReciveAndroidMsgUtil::resetStatics();
}

void GameFixture::open(const std::string& scene) {
  bool loaded = engine_->loadSceneNow(scene);
  std::string why;
  for (auto& l : log_.lines())
    if (l.level == LogLevel::Error) why += l.text + "\n";
  // A failed assertion leaves only open(), before the frame; the calling test goes on.
  ASSERT_TRUE(loaded) << scene << "\n" << why;
  frames();
}

void GameFixture::runFor(double seconds) {
  // Rounds to the nearest frame: 0.035 s at 0.02 gives 1.75 + 0.5 = 2.25, so 2 frames.
  int n = static_cast<int>(seconds / dt_ + 0.5);
  frames(n);
}

bool GameFixture::sentHost(std::string_view text) const {
  return std::find(host.begin(), host.end(), text) != host.end();
}

}  // namespace tw::test
