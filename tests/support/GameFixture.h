#pragma once
// A headless engine on the app's own content (the shell's folder and the
// games' folder), with a recording host and the host texts and ad requests
// collected, for one game's variant.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/SettingsStore.h"
#include "engine/platform/AdService.h"
#include "engine/platform/HostLayer.h"
#include "engine/runtime/Engine.h"
#include "game/core/Variant.h"
#include "game/host/ReciveAndroidMsgUtil.h"
#include "game/host/SendMsgAndroidUtil.h"
#include "support/EngineFixture.h"

namespace tw::test {

class GameFixture : public EngineFixture {
 protected:
  GameFixture();
  ~GameFixture() override;

  // Loads a scene of the app's content now and runs its first frame.
  void open(const std::string& scene);
  // Runs frames for `seconds` of game time at the fixture's frame time.
  void runFor(double seconds);
  GameObject* find(std::string_view path) const { return engine_->findByPath(path); }
  bool active(std::string_view path) const {
    GameObject* o = find(path);
    return o && o->activeInHierarchy();
  }
  bool sentHost(std::string_view text) const;
  int pref(std::string_view key) const { return engine_->prefs().getInt(key); }
  void setPref(std::string_view key, int v) { engine_->prefs().setInt(key, v); }

  std::vector<std::string> host;
  std::vector<int> ads;
  std::vector<std::string> sounds;
  int observer_ = 0;
};

using Variants = ::testing::Types<game::Qen, game::Zyr>;

template <class V>
std::string prefixed(std::string_view name) {
  return std::string(V::kClassPrefix) + std::string(name);
}
template <class V>
std::string suffixed(std::string_view name) {
  return std::string(name) + std::string(V::kMessageSuffix);
}

}  // namespace tw::test
