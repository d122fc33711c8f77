// Path fields that a scene, a bundle or a script can set (filePath, dlcPath)
// and addresses that are not on the web: whatever they say, the content
// screens read, write and delete only their own files in the cache folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "ContentFixture.h"
#include "engine/content/BundleManager.h"
#include "game/content/AssetsLoadingScript.h"
#include "game/content/DLC.h"
#include "game/content/DLCLibrary.h"
#include "game/content/LaunchButton.h"

namespace tw::game {
namespace {
namespace fs = std::filesystem;

class CachePathsTest : public test::ContentFixture {
 protected:
  CachePathsTest() {
    outside_ = fs::path(test::makeTempDir()) / "outside";
    writeFile(precious(), "not a bundle");
  }
  fs::path precious() const { return outside_ / "precious.txt"; }
  // Every file in the cache folder and the outside folder.
  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (const fs::path& root : {cache(), outside_}) {
      std::error_code ec;
      for (auto& e : fs::recursive_directory_iterator(root, ec))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root.parent_path()).string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path outside_;
};

TEST_F(CachePathsTest, ALaunchButtonsCompletionStepDeletesNothingItsPathFieldsName) {
  setSetting("content.bundle.Zyrvane", server_->url("bundles/zyrvane.bundle"));
  open("AppMenu");
  DLCButton& two = *engine_->findFirst<DLCButton>(true);
  // What "set Canvas/GameTwo DLCButton filePath ..." and "... checkIsFileDownloaded true" do.
  two.dlcPath = outside_.string();
  two.filePath = precious().string();
  two.checkIsFileDownloaded = true;
  steppedFrames(3);
  EXPECT_TRUE(fs::exists(precious())) << logText();
  EXPECT_FALSE(two.checkIsFileDownloaded);
  EXPECT_EQ(pref("Zyrvane"), 0);
  EXPECT_TRUE(logged("no downloaded bundle at " + (cache() / "zyrvane").string(), LogLevel::Error))
      << logText();
}

TEST_F(CachePathsTest, ALibraryRowWritesOnlyItsOwnCacheFileFromTheWeb) {
  serve("b/Beta.bundle", bundleBytes({"TST_B"}));
  serve("content-list.txt", "Beta<url>" + server_->url("b/Beta.bundle") + "\n");
  setSetting("content.list", server_->url("content-list.txt"));
  struct Case {
    const char* what;
    std::string bundleUrl;
    std::vector<std::string> files;  // afterwards
    const char* error;
  } cases[] = {
      {"a file: address",
       "file://" + precious().string(),
       {"outside/precious.txt"},
       "only http and https addresses"},
      {"a FILE: address",
       "FILE://" + precious().string(),
       {"outside/precious.txt"},
       "only http and https addresses"},
      {"a web address",
       server_->url("b/Beta.bundle"),
       {"DLC/Beta.bundle", "outside/precious.txt"},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(cache());
    log_.clear();
    open("AppMenu");
    find("Canvas/LibraryPanel")->setActive(true);
    ASSERT_TRUE(stepUntil([&] { return logCount("False") > 0; })) << logText();
    DLCLibrary& lib = *engine_->findFirst<DLCLibrary>(true);
    lib.ShowDLC();
    steppedFrames(2);
    Transform& rows = find("Canvas/LibraryPanel/Rows")->transform();
    ASSERT_EQ(rows.childCount(), 1);
    DLC& row = *rows.child(0)->gameObject().getComponent<DLC>();
    row.bundleUrl = c.bundleUrl;
    row.filePath = (outside_ / "copied").string();
    DLCLibrary::dlcPath = outside_.string();
    const int loads = logCount("True") + logCount("False");
    row.Download();
    ASSERT_TRUE(stepUntil([&] { return logCount("True") + logCount("False") > loads; }))
        << logText();
    steppedFrames(2);
    EXPECT_EQ(files(), c.files) << logText();
    if (c.error) {
      EXPECT_TRUE(logged(c.error, LogLevel::Error)) << logText();
    }
  }
}

TEST_F(CachePathsTest, TheLoaderDownloadsOnlyFromTheWebIntoItsCacheFile) {
  struct Case {
    const char* what;
    std::function<std::string()> address;
    std::vector<std::string> files;  // afterwards
  } cases[] = {
      {"a file: address naming a local file",
       [&] { return "file://" + precious().string(); },
       {"outside/precious.txt"}},
      {"a web address",
       [&] { return server_->url("bundles/qenmara.bundle"); },
       {"DLC/qenmara", "outside/precious.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(cache());
    engine_->system<BundleManager>().unloadAll(AssetsLoadingScript::kHolder);
    log_.clear();
    setSetting("content.bundle.Qenmara", c.address());
    open("Loader");  // finds nothing cached and nothing served: the download fails
    steppedFrames(2);
    serve("bundles/qenmara.bundle", bundleBytes({"TST_Menu"}));
    AssetsLoadingScript& loader = *engine_->findFirst<AssetsLoadingScript>(true);
    loader.filePath = (outside_ / "copied").string();
    loader.dlcPath = outside_.string();
    loader.Download();
    steppedFrames(20);
    EXPECT_EQ(files(), c.files) << logText();
    fs::remove(served_ / "bundles/qenmara.bundle");
  }
}

}  // namespace
}  // namespace tw::game
