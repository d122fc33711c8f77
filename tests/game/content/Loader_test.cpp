// The start-up loader: cached start, download, offline retry, failures,
// timings of the instructions and the bar.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "ContentFixture.h"
#include "engine/content/BundleManager.h"
#include "game/content/AssetsLoadingScript.h"
#include "tests/engine/net/HttpTestTools.h"

namespace tw::game {
namespace {

class LoaderTest : public test::ContentFixture {
 protected:
  LoaderTest() { setSetting("content.bundle.Qenmara", server_->url("bundles/qenmara.bundle")); }
  AssetsLoadingScript& loader() { return *engine_->findFirst<AssetsLoadingScript>(true); }
  std::filesystem::path cached() const { return cache() / "qenmara"; }
  std::string shown() { return loader().ShowText ? loader().ShowText->text : ""; }
  float fill() { return loader().FillBar->fillAmount(); }
  bool downloadingShown() { return active("Canvas/DownloadingPanel"); }
  // Runs until the first instruction shows; the game time then.
  double untilFirstInstruction() {
    EXPECT_TRUE(stepUntil([&] { return !shown().empty(); }, 400));
    return engine_->time().time();
  }
  bool cacheHasOnly(const std::vector<std::string>& names) {
    std::vector<std::string> got;
    if (std::filesystem::exists(cache()))
      for (auto& e : std::filesystem::directory_iterator(cache()))
        got.push_back(e.path().filename().string());
    std::sort(got.begin(), got.end());
    return got == names;
  }
};

TEST_F(LoaderTest, CachedBundleLoadsWithoutARequestAndTheMenuOpensAfterTheInstructions) {
  writeFile(cached(), bundleBytes({"TST_Cached"}));
  open("Loader");
  const int n = static_cast<int>(loader().Instructions.size());
  ASSERT_GT(n, 1);
  double first = untilFirstInstruction();
  EXPECT_EQ(shown(), loader().Instructions[0]);
  EXPECT_TRUE(engine_->sourceOfScene("TST_Cached"));
  EXPECT_EQ(loader().sceneNames, std::vector<std::string>{"scenes/TST_Cached.json"});
  EXPECT_FALSE(downloadingShown());
  for (int k = 1; k < n; ++k) {
    runFor(2);
    EXPECT_EQ(shown(), loader().Instructions[static_cast<size_t>(k)]) << k;
  }
  // The bar fills by 1/(20N) every 0.1 s: full 2N s after the first text.
  runFor(1.9);
  EXPECT_LT(fill(), 1.0f);
  EXPECT_EQ(scene(), "Loader");
  runFor(0.1);
  EXPECT_NEAR(fill(), 1.0f, 1e-4);
  EXPECT_EQ(scene(), "Loader");
  // "MainMenu" of the app shell: 2 s after the last text (1 + 2N + 2 from the disclaimer).
  ASSERT_TRUE(stepUntil([&] { return scene() == "AppMenu"; }, 200));
  EXPECT_NEAR(engine_->time().time() - first, 2.0 * n + 2.0, 2 * frameDt());
  EXPECT_EQ(served(), 0u);
  // The bundle stays loaded after the loader's scene is gone.
  EXPECT_TRUE(engine_->sourceOfScene("TST_Cached"));
}

TEST_F(LoaderTest, InstructionCountsSetTheBarStepAndTheWait) {
  struct Case {
    std::vector<std::string> instructions;
    float fillAfterOneSecond;
  };
  const Case cases[] = {{{"only"}, 0.5f}, {{}, 1.0f}, {{"a", "b"}, 0.25f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.instructions.size());
    engine_->system<BundleManager>().unloadAll(AssetsLoadingScript::kHolder);
    resetStatics();
    writeFile(cached(), bundleBytes({"TST_Cached"}));
    open("Loader");
    loader().Instructions = c.instructions;
    // StartLoading sets the bar to 0 (or to full when there is nothing to show) and starts its
    // steps.
    ASSERT_TRUE(stepUntil([&] { return loader().isCallPending("barset"); }, 400));
    double start = engine_->time().time();
    runFor(1.0);
    EXPECT_NEAR(fill(), c.fillAfterOneSecond, 0.03f);
    const double total = 2.0 * c.instructions.size() + 2.0;
    runFor(total - 1.0 - 2 * frameDt());
    EXPECT_EQ(scene(), "Loader");
    ASSERT_TRUE(stepUntil([&] { return scene() == "AppMenu"; }, 10));
    EXPECT_NEAR(engine_->time().time() - start, total, 3 * frameDt());
  }
}

TEST_F(LoaderTest, MissingBundleIsDownloadedIntoTheCacheThenLoaded) {
  serve("bundles/qenmara.bundle", bundleBytes({"TST_Fresh"}));
  open("Loader");
  ASSERT_TRUE(stepUntil([&] { return !shown().empty(); }));
  EXPECT_TRUE(std::filesystem::is_regular_file(cached()));
  EXPECT_TRUE(cacheHasOnly({"qenmara"}));
  EXPECT_TRUE(engine_->sourceOfScene("TST_Fresh"));
  EXPECT_FALSE(downloadingShown());
  EXPECT_FALSE(active("Canvas/DownloadProgress"));
  EXPECT_EQ(served(), 1u);
}

TEST_F(LoaderTest, OfflineRetriesEveryTwoSecondsUntilTheNetworkReturns) {
  serve("bundles/qenmara.bundle", bundleBytes({"TST_Fresh"}));
  engine_->platform().setNetworkOverride(false);
  open("Loader");
  const std::string path = cached().string();
  runFor(7.0);
  // LoadDLC logs the path at each run: at 0, 2, 4 and 6 s.
  EXPECT_EQ(logCount(path), 4);
  EXPECT_FALSE(downloadingShown());
  EXPECT_FALSE(active("Canvas/DownloadProgress"));
  EXPECT_EQ(served(), 0u);
  engine_->platform().setNetworkOverride(true);
  ASSERT_TRUE(stepUntil([&] { return !shown().empty(); }));
  EXPECT_TRUE(engine_->sourceOfScene("TST_Fresh"));
}

TEST_F(LoaderTest, NetworkLostDuringTheDownloadStartsOverLater) {
  // A transfer that holds still part-way, so that it is surely still running
  // when the network goes, however fast the machine. Frames wait briefly for
  // it: it makes no step until it is released.
  stepWait_ = std::chrono::milliseconds(1000);
  test::Gate release;
  test::RawServer holding([&](int fd) {
    test::readRequestHead(fd);
    test::sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n" +
                          std::string(1000, 'x'));
    release.wait();
  });
  setSetting("content.bundle.Qenmara", holding.url("/bundles/qenmara.bundle"));
  open("Loader");
  ASSERT_TRUE(stepUntil([&] { return downloadingShown(); }, 50));
  steppedFrames(2);
  engine_->platform().setNetworkOverride(false);
  steppedFrames(2);
  EXPECT_TRUE(downloadingShown());  // stays up until the retry succeeds
  EXPECT_TRUE(loader().isCallPending("DisableInternetPanel"));
  EXPECT_FALSE(std::filesystem::exists(cached()));
  // The retry reaches a server that has the bundle.
  serve("bundles/qenmara.bundle", bundleBytes({"TST_Fresh"}));
  loader().dlcUrl = server_->url("bundles/qenmara.bundle");
  engine_->platform().setNetworkOverride(true);
  ASSERT_TRUE(stepUntil([&] { return !shown().empty(); })) << logText();
  EXPECT_FALSE(downloadingShown());
  EXPECT_TRUE(engine_->sourceOfScene("TST_Fresh"));
  release.open();
}

TEST_F(LoaderTest, ServerErrorIsLoggedLeavesNoFileAndGoesNoFurther) {
  open("Loader");  // nothing served: 404
  ASSERT_TRUE(stepUntil([&] { return logged("qenmara", LogLevel::Error); }, 200));
  runFor(5.0);
  EXPECT_TRUE(cacheHasOnly({}));
  EXPECT_FALSE(downloadingShown());
  EXPECT_EQ(scene(), "Loader");
  EXPECT_TRUE(shown().empty());
  EXPECT_EQ(served(), 1u);
}

// The server killed mid-download and back a little later: the loader shows
// the failure, tries again after a growing wait, and asks for the rest only.
TEST_F(LoaderTest, ADownloadCutShortIsTriedAgainLaterFromWhereItStopped) {
  const std::string bundle = bundleBytes({"TST_Fresh"});
  const size_t half = bundle.size() / 2;
  std::mutex m;
  std::vector<std::string> heads;
  test::RawServer server([&](int fd) {
    std::string h = test::readRequestHead(fd);
    size_t k;
    {
      std::lock_guard l(m);
      heads.push_back(h);
      k = heads.size();
    }
    if (k == 1)  // cut off half-way
      test::sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bundle.size()) +
                            "\r\n\r\n" + bundle.substr(0, half));
    if (k == 3)  // back (the second found it still gone: no answer)
      test::sendAll(fd, "HTTP/1.1 206 Partial Content\r\nContent-Length: " +
                            std::to_string(bundle.size() - half) + "\r\nContent-Range: bytes " +
                            std::to_string(half) + "-" + std::to_string(bundle.size() - 1) + "/" +
                            std::to_string(bundle.size()) + "\r\n\r\n" + bundle.substr(half));
  });
  setSetting("content.bundle.Qenmara", server.url("/bundles/qenmara.bundle"));
  open("Loader");
  ASSERT_TRUE(stepUntil([&] { return logged("Transferred a partial file", LogLevel::Error); }, 300))
      << logText();
  EXPECT_EQ(shown(), "The download failed; trying again in 2 s");
  EXPECT_TRUE(downloadingShown());
  EXPECT_FALSE(std::filesystem::exists(cached()));
  ASSERT_TRUE(stepUntil(
      [&] { return !shown().empty() && shown().find("failed") == std::string::npos; }, 1500))
      << logText();
  EXPECT_TRUE(engine_->sourceOfScene("TST_Fresh"));
  EXPECT_TRUE(logged("trying again in 4 s", LogLevel::Info)) << logText();
  EXPECT_TRUE(cacheHasOnly({"qenmara"}));
  std::lock_guard l(m);
  ASSERT_EQ(heads.size(), 3u);
  EXPECT_EQ(heads[0].find("Range:"), std::string::npos);
  EXPECT_NE(heads[2].find("Range: bytes=" + std::to_string(half) + "-\r\n"), std::string::npos)
      << heads[2];
}

TEST_F(LoaderTest, EmptyAddressIsReportedAndNothingElseHappens) {
  setSetting("content.bundle.Qenmara", "");
  open("Loader");
  runFor(3.0);
  EXPECT_EQ(logCount("Dlc url is empty"), 1);
  EXPECT_FALSE(logged("Dlc url is empty", LogLevel::Warning));
  // The cache file path is the folder followed by an empty name.
  EXPECT_EQ(std::filesystem::path(loader().filePath), cache() / "");
  EXPECT_EQ(logCount(loader().filePath), 1);
  EXPECT_EQ(scene(), "Loader");
  EXPECT_FALSE(downloadingShown());
}

TEST_F(LoaderTest, UnloadableCachedFileIsDeletedAndDownloadedAgainOnce) {
  struct Case {
    bool serverHasGoodBundle;
    bool cachedIsWhole;  // checksums right, but a scene nests too deep to load
  };
  for (Case c : {Case{true, false}, Case{false, false}, Case{true, true}, Case{false, true}}) {
    SCOPED_TRACE(std::to_string(c.serverHasGoodBundle) + std::to_string(c.cachedIsWhole));
    log_.clear();
    engine_->system<BundleManager>().unloadAll(AssetsLoadingScript::kHolder);
    resetStatics();
    server_->stop();
    server_ = std::make_unique<ContentServer>(served_);
    ASSERT_TRUE(server_->start(0));
    warmUp();
    setSetting("content.bundle.Qenmara", server_->url("bundles/qenmara.bundle"));
    serve("bundles/qenmara.bundle",
          c.serverHasGoodBundle ? bundleBytes({"TST_Fresh"}) : "not a bundle");
    BundleWriter deep;
    deep.add("scenes/TST_Deep.json",
             "{\"objects\": " + std::string(20000, '[') + std::string(20000, ']') + "}");
    writeFile(cached(), c.cachedIsWhole ? deep.build() : "TWBUNDLE but truncated");
    open("Loader");
    if (c.serverHasGoodBundle) {
      ASSERT_TRUE(stepUntil([&] { return !shown().empty(); }));
      EXPECT_TRUE(engine_->sourceOfScene("TST_Fresh"));
    } else {
      ASSERT_TRUE(stepUntil([&] { return logged("giving up", LogLevel::Error); })) << logText();
      runFor(3.0);
      EXPECT_FALSE(std::filesystem::exists(cached()));
      EXPECT_EQ(scene(), "Loader");
    }
    EXPECT_EQ(served(), 1u);
  }
}

TEST_F(LoaderTest, AWholeBundleWhoseScenesAreKnownAlreadyIsKeptAndTheStartGoesOn) {
  // The app's own content holds game one's menu too (a build that ships it).
  writeFile(cached(), bundleBytes({"QEN_MainMenu"}));
  open("Loader");
  ASSERT_TRUE(stepUntil([&] { return !shown().empty(); }, 400)) << logText();
  EXPECT_TRUE(std::filesystem::is_regular_file(cached()));
  EXPECT_TRUE(logged("known already", LogLevel::Warning));
  EXPECT_EQ(served(), 0u);
}

TEST_F(LoaderTest, ALoadStartedDuringAnotherWaitsForItAndHoldsOneShare) {
  writeFile(cached(), bundleBytes({"TST_Cached"}));
  open("Loader");
  loader().LoadDLCButton();  // while the chain's own load still runs
  ASSERT_TRUE(stepUntil([&] { return !shown().empty(); }, 400));
  steppedFrames(10);
  auto& bundles = engine_->system<BundleManager>();
  auto bundle = bundles.findLoaded(cached());
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundles.shareCount(bundle.get(), AssetsLoadingScript::kHolder), 1);
  EXPECT_EQ(loader().sceneNames, std::vector<std::string>{"scenes/TST_Cached.json"});
  // One set of instructions and one bar: the menu opens when it would after one run.
  const double n = static_cast<double>(loader().Instructions.size());
  double first = engine_->time().time() - 10 * frameDt();
  ASSERT_TRUE(stepUntil([&] { return scene() == "AppMenu"; }, 2000));
  EXPECT_NEAR(engine_->time().time() - first, 2.0 * n + 2.0, 3 * frameDt());
}

}  // namespace
}  // namespace tw::game
