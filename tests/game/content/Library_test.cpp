// The content library: its list, rows, downloads, loading and scene buttons.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ContentFixture.h"
#include "engine/content/BundleManager.h"
#include "game/content/DLC.h"
#include "game/content/DLCLibrary.h"

namespace tw::game {
namespace {

// Feeds the library a list from the local server and follows it from the list to loaded bundles,
// rows and scene buttons. Bundles come from two sides: files written straight into the cache, and
// files served under b/ that a row's button downloads. The log line True or False marks the end of
// a loading run, so the tests count those lines to know when to look. The library rebuilds its
// rows, so they are fetched by index at the time of use rather than kept.
class LibraryTest : public test::ContentFixture {
 protected:
  // Opens the app menu with the library's panel shown and runs until the
  // library has read its list and loaded what is cached.
  void openLibrary(const std::string& list) {
    serve("content-list.txt", list);
    setSetting("content.list", server_->url("content-list.txt"));
    open("AppMenu");
    find("Canvas/LibraryPanel")->setActive(true);
    // A failed ASSERT in a helper returns from the helper only, so after a failed wait the calling
    // test still goes on.
    ASSERT_TRUE(stepUntil([&] {
      return logCount("True") + logCount("False") > 0 ||
             logged("Error In Download", LogLevel::Error);
    })) << logText();
    steppedFrames(2);
  }
  DLCLibrary& lib() { return *engine_->findFirst<DLCLibrary>(true); }
  Transform& rows() { return find("Canvas/LibraryPanel/Rows")->transform(); }
  Transform& scenes() { return find("Canvas/LibraryPanel/Scenes")->transform(); }
  DLC& row(int k) { return *rows().child(k)->gameObject().getComponent<DLC>(); }
  // The address ends in the name plus .bundle and the library keeps the extension, so Alpha is
  // cached as Alpha.bundle.
  std::string line(const char* name) {
    return std::string(name) + "<url>" + server_->url(std::string("b/") + name + ".bundle");
  }
};

TEST_F(LibraryTest, CrLfListLoadsTheCachedBundlesInOrder) {
  // Beta is written first but listed last, so scene names in the order A, B1, B2 show that loading
  // follows the list.
  writeFile(cache() / "Beta.bundle", bundleBytes({"TST_B1", "TST_B2"}));
  writeFile(cache() / "Alpha.bundle", bundleBytes({"TST_A"}));
  openLibrary(line("Alpha") + "\r\n" + line("Missing") + "\r\n\r\n" + line("Beta") +
              "<url>ignored\r\n");
  EXPECT_EQ(lib().dlcNames, (std::vector<std::string>{"Alpha", "Missing", "Beta"}));
  EXPECT_EQ(lib().dlcUrls[2], server_->url("b/Beta.bundle"));
  EXPECT_EQ(logCount("TextFileDownloaded"), 1);
  EXPECT_EQ(logCount("True"), 1);
  EXPECT_EQ(lib().sceneNames, (std::vector<std::string>{"scenes/TST_A.json", "scenes/TST_B1.json",
                                                        "scenes/TST_B2.json"}));
  // Three entries but two bundles: Missing keeps its place in the list and, having no cached file,
  // adds none.
  ASSERT_EQ(lib().assetBundles().size(), 2u);
  EXPECT_TRUE(engine_->sourceOfScene("TST_B2"));
}

TEST_F(LibraryTest, RowsShowTheStateAndADownloadTurnsARowCached) {
  writeFile(cache() / "Alpha.bundle", bundleBytes({"TST_A"}));
  serve("b/Beta.bundle", bundleBytes({"TST_B"}));
  openLibrary(line("Alpha") + "\n" + line("Beta") + "\n" + line("Gone") + "\n");
  lib().ShowDLC();
  ASSERT_EQ(rows().childCount(), 3);
  // Copied out before the rows are rebuilt, and required to differ, or the colour checks below
  // would prove nothing.
  const Color downloaded = row(0).downloadedColor, available = row(0).availableColor;
  ASSERT_FALSE(downloaded == available);
  EXPECT_EQ(row(0).nameText->text, "Alpha");
  EXPECT_TRUE(row(0).backGround->color == downloaded);
  EXPECT_FLOAT_EQ(row(0).progressBar->value(), 1.0f);
  EXPECT_FALSE(row(0).downloadButton->interactable);
  EXPECT_TRUE(row(1).backGround->color == available);
  EXPECT_TRUE(row(1).downloadButton->interactable);
  ASSERT_TRUE(row(1).downloadButton->click());
  EXPECT_FALSE(row(1).downloadButton->interactable);
  // Two names mean the download has also been loaded: TST_A from the cache and TST_B from the new
  // file.
  ASSERT_TRUE(stepUntil([&] { return lib().sceneNames.size() == 2; }));
  steppedFrames(2);
  ASSERT_TRUE(row(2).downloadButton->click());  // not on the server: fails
  ASSERT_TRUE(stepUntil([&] { return logged("Gone.bundle", LogLevel::Error); }));
  steppedFrames(3);
  EXPECT_TRUE(std::filesystem::is_regular_file(cache() / "Beta.bundle"));
  EXPECT_FALSE(std::filesystem::exists(cache() / "Gone.bundle"));
  EXPECT_TRUE(logged("Gone.bundle", LogLevel::Error));
  ASSERT_EQ(rows().childCount(), 3);  // rebuilt, the old rows gone
  EXPECT_TRUE(row(1).backGround->color == downloaded);
  EXPECT_FALSE(row(1).downloadButton->interactable);
  EXPECT_TRUE(row(2).backGround->color == available);
  EXPECT_TRUE(row(2).downloadButton->interactable);
}

TEST_F(LibraryTest, SceneButtonsNameTheScenesAndOpenThem) {
  writeFile(cache() / "Alpha.bundle", bundleBytes({"TST_A1", "TST_A2"}));
  openLibrary(line("Alpha"));
  lib().ShowScenes();
  ASSERT_EQ(scenes().childCount(), 2);
  Text* label = scenes().child(1)->gameObject().getComponentInChildren<Text>();
  EXPECT_EQ(label->text, "TST_A2");
  ASSERT_TRUE(scenes().child(1)->gameObject().getComponent<Button>()->click());
  frames();
  EXPECT_EQ(scene(), "TST_A2");
  // The bundle outlives the library's screen, and a later visit holds it once.
  EXPECT_TRUE(engine_->sourceOfScene("TST_A1"));
  log_.clear();
  openLibrary(line("Alpha"));
  auto& bundles = engine_->system<BundleManager>();
  auto alpha = bundles.findLoaded(cache() / "Alpha.bundle");
  ASSERT_TRUE(alpha);
  // The second visit adds no share of its own: the library's holder still has one for this bundle.
  EXPECT_EQ(bundles.shareCount(alpha.get(), DLCLibrary::kHolder), 1);
}

TEST_F(LibraryTest, EmptyListLoadsNothingAndMakesNoRows) {
  writeFile(cache() / "Alpha.bundle", bundleBytes({"TST_A"}));
  openLibrary("");
  // Alpha is in the cache, yet no list entry names it, so the run ends with False and loads
  // nothing.
  EXPECT_EQ(logCount("False"), 1);
  lib().ShowDLC();
  lib().ShowScenes();
  steppedFrames(2);
  EXPECT_EQ(rows().childCount(), 0);
  EXPECT_EQ(scenes().childCount(), 0);
  EXPECT_TRUE(lib().assetBundles().empty());
}

TEST_F(LibraryTest, UnreachableListKeepsTheSceneSetListsAndLoadsNothing) {
  setSetting("content.list", server_->url("no-such-list.txt"));
  open("AppMenu");
  // Filled in before the panel is shown, because showing it starts the reading of the list; the
  // failed read must leave them as they are.
  lib().dlcNames = {"Scene"};
  lib().dlcUrls = {server_->url("b/Alpha.bundle")};
  // The address above names this very file, so the empty bundle list below shows that the failed
  // read stopped the loading, not that there was nothing to load.
  writeFile(cache() / "Alpha.bundle", bundleBytes({"TST_A"}));
  find("Canvas/LibraryPanel")->setActive(true);
  ASSERT_TRUE(stepUntil([&] { return logged("Error In Download", LogLevel::Error); }));
  steppedFrames(3);
  EXPECT_EQ(logCount("Error In Download"), 1) << "the text stands alone; the reason follows";
  EXPECT_TRUE(logged("no-such-list.txt", LogLevel::Info));
  EXPECT_EQ(lib().dlcNames, std::vector<std::string>{"Scene"});
  EXPECT_TRUE(lib().assetBundles().empty());
  EXPECT_EQ(logCount("TextFileDownloaded"), 0);
}

TEST_F(LibraryTest, ClosingThePanelDuringALoadLeavesTheNextOneFree) {
  writeFile(cache() / "Alpha.bundle", bundleBytes({"TST_A"}));
  openLibrary(line("Alpha"));
  GameObject* panel = find("Canvas/LibraryPanel");
  // A load under way when the panel closes stops with the panel's routines.
  lib().ShowDLC();
  panel->setActive(false);
  steppedFrames(3);
  panel->setActive(true);
  log_.clear();
  lib().ShowDLC();
  ASSERT_TRUE(stepUntil([&] { return logCount("True") == 1; }, 200)) << logText();
  steppedFrames(2);
  EXPECT_EQ(lib().sceneNames, std::vector<std::string>{"scenes/TST_A.json"});
  // Runs started together take turns, and each ends with the bundle held once.
  lib().ShowDLC();
  lib().ShowDLC();
  ASSERT_TRUE(stepUntil([&] { return logCount("True") == 3; }, 200)) << logText();
  steppedFrames(2);
  EXPECT_EQ(lib().sceneNames, std::vector<std::string>{"scenes/TST_A.json"});
  auto& bundles = engine_->system<BundleManager>();
  EXPECT_EQ(
      bundles.shareCount(bundles.findLoaded(cache() / "Alpha.bundle").get(), DLCLibrary::kHolder),
      1);
}

TEST_F(LibraryTest, AnUnloadableCachedFileIsDeletedAndSkipped) {
  writeFile(cache() / "Alpha.bundle", "garbage");
  writeFile(cache() / "Beta.bundle", bundleBytes({"TST_B"}));
  openLibrary(line("Alpha") + "\n" + line("Beta"));
  EXPECT_FALSE(std::filesystem::exists(cache() / "Alpha.bundle"));
  // Losing Alpha does not end the run: Beta, listed after it, is still loaded.
  EXPECT_EQ(lib().sceneNames, std::vector<std::string>{"scenes/TST_B.json"});
  EXPECT_TRUE(logged("Alpha.bundle", LogLevel::Error));
}

TEST_F(LibraryTest, ALongListIsCutAtTheCapAndItsRowsComeAFewAFrameAfterStaleLeftoversGo) {
  // What a killed run's download left, and one of a process that is alive.
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string stale = ".Alpha.bundle.part-" + std::to_string(gone) + "-0";
  // The parent of this test is still running, so a leftover bearing its id must be kept.
  const std::string live = ".Beta.bundle.part-" + std::to_string(getppid()) + "-3";
  writeFile(cache() / stale, "half");
  writeFile(cache() / live, "half");
  std::string list;
  for (int i = 0; i < 1500; ++i) list += line(("B" + std::to_string(i)).c_str()) + "\n";
  openLibrary(list);
  EXPECT_FALSE(std::filesystem::exists(cache() / stale));
  EXPECT_TRUE(std::filesystem::exists(cache() / live));
  ASSERT_EQ(lib().dlcNames.size(), 1000u);
  EXPECT_EQ(lib().dlcNames.back(), "B999");
  EXPECT_EQ(logCount("content list: more than 1000 entries; only the first 1000 are read "
                     "(content.listMaxEntries)"),
            1);
  lib().ShowDLC();
  // No frame has been stepped since ShowDLC, so this is the first batch alone: some rows, but
  // fewer than 100 of the 1000.
  EXPECT_GT(rows().childCount(), 0);
  EXPECT_LT(rows().childCount(), 100);
  ASSERT_TRUE(stepUntil([&] { return rows().childCount() == 1000; }));
  EXPECT_EQ(row(999).nameText->text, "B999");
}

}  // namespace
}  // namespace tw::game
