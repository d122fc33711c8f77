#pragma once
// The app's content on a fresh app data folder, a content server on a free
// loopback port serving a folder of our own, and frames that wait for the
// background work (downloads, bundle reads) the way the headless runner does.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "apps/content-server/ContentServer.h"
#include "engine/content/BundleFormat.h"
#include "engine/core/AppSettings.h"
#include "engine/core/BackgroundWork.h"
#include "engine/net/WebRequest.h"
#include "engine/platform/Platform.h"
#include "engine/scene/Scene.h"
#include "game/content/AssetsLoadingScript.h"
#include "game/content/DLC.h"
#include "game/content/DLCLibrary.h"
#include "game/content/LaunchButton.h"
#include "support/GameFixture.h"

namespace tw::test {

class ContentFixture : public GameFixture {
 protected:
  ContentFixture() {
    appData_ = std::filesystem::path(makeTempDir()) / "app";
    served_ = std::filesystem::path(makeTempDir()) / "served";
    std::filesystem::create_directories(served_);
    engine_->platform().setAppDataPath(appData_);
    engine_->platform().setNetworkOverride(true);
    resetStatics();
    server_ = std::make_unique<ContentServer>(served_);
    std::string err;
    EXPECT_TRUE(server_->start(0, "127.0.0.1", &err)) << err;
    warmUp();
  }
  // The server's stop does not return when it comes before the listening
  // loop has begun, so each test waits for one answer first.
  void warmUp() {
    WebRequest probe(server_->url("warm-up"));
    probe.waitUntilFinished(std::chrono::steady_clock::now() + std::chrono::seconds(10));
    base_ = server_->requestCount();
  }
  // Requests the game made of the server.
  uint64_t served() const { return server_->requestCount() - base_; }
  ~ContentFixture() override {
    server_->stop();
    resetStatics();
  }
  static void resetStatics() {
    game::AssetsLoadingScript::resetStatics();
    game::DLCButtonActionOnStartUp::resetStatics();
    game::DLCButton::resetStatics();
    game::DLCLibrary::resetStatics();
  }

  std::filesystem::path cache() const { return appData_ / "DLC"; }
  // A bundle holding empty scenes of these names.
  static std::string bundleBytes(std::initializer_list<std::string> scenes) {
    BundleWriter w;
    for (const std::string& s : scenes) w.add("scenes/" + s + ".json", R"({"objects": []})");
    return w.build();
  }
  static void writeFile(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  void serve(const std::string& name, const std::string& bytes) {
    writeFile(served_ / name, bytes);
  }
  void setSetting(const std::string& key, const std::string& value) {
    engine_->settings().set(key, value);
  }

  // Frames after each of which the background work has made its next step.
  // The wait ends at once when the step comes; its bound is for work that is
  // held on purpose, and is long enough that a machine busy with other builds
  // does not let frames run ahead of a load that is merely slow.
  void steppedFrames(int n) {
    for (int k = 0; k < n; ++k) {
      BackgroundWork::instance().waitForSteps(std::chrono::steady_clock::now() + stepWait_);
      frames();
    }
  }
  std::chrono::milliseconds stepWait_{5000};
  template <class F>
  bool stepUntil(F done, int maxFrames = 3000) {
    for (int k = 0; k < maxFrames; ++k) {
      if (done()) return true;
      steppedFrames(1);
    }
    return done();
  }
  // The log so far, for failure messages.
  std::string logText() const {
    std::string out;
    for (auto& l : log_.lines())
      if (l.text != "Loading Scene") out += l.text + "\n";
    return out;
  }
  std::string scene() const { return engine_->activeScene() ? engine_->activeScene()->name() : ""; }
  int logCount(std::string_view text) const {
    int n = 0;
    for (auto& l : log_.lines()) n += l.text == text ? 1 : 0;
    return n;
  }
  bool logged(std::string_view part, LogLevel level) const {
    for (auto& l : log_.lines())
      if (l.level == level && l.text.find(part) != std::string::npos) return true;
    return false;
  }

  std::filesystem::path appData_;
  std::filesystem::path served_;
  std::unique_ptr<ContentServer> server_;
  uint64_t base_ = 0;
};

}  // namespace tw::test
