// The app menu's launch buttons and the status texts of the loading panel.
#include <gtest/gtest.h>

#include "ContentFixture.h"
#include "engine/content/BundleManager.h"
#include "game/content/ContentPaths.h"
#include "game/content/LaunchButton.h"

namespace tw::game {
namespace {

// Runs the app menu's two launch buttons against a local server and a cache folder that the tests
// fill themselves. The state is spread over places that can disagree: the stored value under the
// game's name, the cached file, and the bundle held by BundleManager. A typical test sets these
// up, opens the menu, clicks, and steps frames until the stored value, button face or loading
// panel settles. The buttons belong to the opened scene, so their fields are set after open and
// reached through one() and two().
class LaunchButtonTest : public test::ContentFixture {
 protected:
  LaunchButtonTest() {
    // The cache file takes its name from the address, the stored value from the game: file qenmara
    // goes with key Qenmara, and zyrvane with Zyrvane.
    setSetting("content.bundle.Qenmara", server_->url("bundles/qenmara.bundle"));
    setSetting("content.bundle.Zyrvane", server_->url("bundles/zyrvane.bundle"));
  }
  DLCButtonActionOnStartUp& one() { return *engine_->findFirst<DLCButtonActionOnStartUp>(true); }
  DLCButton& two() { return *engine_->findFirst<DLCButton>(true); }
  Button& twoButton() { return *two().gameObject().getComponent<Button>(); }
  std::string percent() {
    return find("Canvas/LoadingPanel/Percentage")->getComponent<Text>()->text;
  }
  float bar() { return find("Canvas/LoadingPanel/LoadingBar")->getComponent<Slider>()->value(); }
  std::string face() { return two().gameObject().getComponent<Image>()->sprite.name(); }
};

TEST_F(LaunchButtonTest, GameOneTellsTheHostThenFollowsTheSceneLoad) {
  // The start-up loader has the game's bundle loaded already.
  writeFile(cache() / "qenmara", bundleBytes({"TST_OneMenu"}));
  ASSERT_TRUE(engine_->system<BundleManager>().load(cache() / "qenmara", "loader"));
  open("AppMenu");
  one().nextSceneName = "TST_OneMenu";
  host.clear();
  find("Canvas/GameOne")->getComponent<Button>()->click();
  ASSERT_FALSE(host.empty());
  EXPECT_EQ(host.front(), "OpenGameOne");
  std::vector<std::string> shown;
  // percent() looks up a text of the menu scene, so it is read only while the menu is still
  // active; the limit of 20 frames ends the loop if the switch never comes.
  for (int k = 0; k < 20 && scene() == "AppMenu"; ++k) {
    frames();
    if (scene() == "AppMenu") shown.push_back(percent());
  }
  EXPECT_EQ(scene(), "TST_OneMenu");
  // The scene load moves in quarters: each shown in turn.
  EXPECT_EQ(shown, (std::vector<std::string>{"25%", "50%", "75%", "100%"}));
}

TEST_F(LaunchButtonTest, GameTwoNotDownloadedShowsTheDownloadFaceAndDownloadsOnClick) {
  serve("bundles/zyrvane.bundle", bundleBytes({"TST_TwoMenu"}));
  open("AppMenu");
  two().nextSceneName = "TST_TwoMenu";
  EXPECT_EQ(pref("Zyrvane"), 0);
  EXPECT_TRUE(twoButton().interactable);
  EXPECT_EQ(face(), "GameTwoDownloadFace");
  host.clear();
  ASSERT_TRUE(twoButton().click());
  EXPECT_TRUE(two().checkIsDownloading);
  EXPECT_TRUE(active("Canvas/LoadingPanel"));
  ASSERT_TRUE(stepUntil([&] { return pref("Zyrvane") == 1; }));
  // One more frame after the stored value turns 1 lets the panel and the button face catch up
  // before they are checked.
  frames();
  EXPECT_TRUE(two().firstTime);
  EXPECT_FALSE(two().checkIsFileDownloaded);
  EXPECT_TRUE(engine_->sourceOfScene("TST_TwoMenu"));
  EXPECT_TRUE(std::filesystem::is_regular_file(cache() / "zyrvane"));
  EXPECT_FALSE(active("Canvas/LoadingPanel"));
  EXPECT_EQ(face(), "GameTwoFace");
  // The button's onPlay told the host at the click; the download opened nothing.
  EXPECT_EQ(host, std::vector<std::string>{"OpenGameTwo"});
  EXPECT_EQ(scene(), "AppMenu");
  // Now the click tells the host at once, then opens the game (its bundle is
  // in already) through onPlay's scene load, whose progress the bar follows.
  host.clear();
  ASSERT_TRUE(twoButton().click());
  EXPECT_EQ(host, std::vector<std::string>{"OpenGameTwo"});
  std::vector<std::string> shown;
  for (int k = 0; k < 20 && scene() == "AppMenu"; ++k) {
    frames();
    if (scene() == "AppMenu") shown.push_back(percent());
  }
  EXPECT_EQ(scene(), "TST_TwoMenu");
  // The scene load moves in quarters, each shown in turn (the frame before
  // it begins still shows the download's figure).
  ASSERT_GE(shown.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(shown.end() - 4, shown.end()),
            (std::vector<std::string>{"25%", "50%", "75%", "100%"}));
  EXPECT_EQ(host, std::vector<std::string>{"OpenGameTwo"}) << "told once, before the switch";
  // Only the first click reached the server; the second opened the game from the bundle already
  // loaded.
  EXPECT_EQ(served(), 1u);
}

TEST_F(LaunchButtonTest, GameTwoCachedButNotCountedIsCheckedOnClick) {
  // The app stopped after the transfer but before the store was flushed: the
  // file is there, "Zyrvane" reads 0.
  struct Case {
    const char* name;
    bool whole;
  };
  // A whole file is counted as it stands and costs no request; the damaged one is deleted and
  // fetched again, which costs one.
  for (Case c : {Case{"whole", true}, Case{"damaged", false}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(cache());
    // served() runs on through both passes, so each pass measures from its own start.
    const uint64_t servedBefore = served();
    serve("bundles/zyrvane.bundle", bundleBytes({"TST_TwoMenu"}));
    writeFile(cache() / "zyrvane", c.whole ? bundleBytes({"TST_TwoMenu"}) : "TWBUNDLE cut short");
    // Each pass has a store file of its own, so the 1 written by the first cannot be read by the
    // second.
    const std::filesystem::path store = appData_ / (std::string(c.name) + ".db");
    ASSERT_TRUE(engine_->prefs().open(store));
    setPref("Zyrvane", 0);
    // The 0 is put on disk too, so a 1 found there later must have been written after the click.
    ASSERT_TRUE(engine_->prefs().flush());
    open("AppMenu");
    two().nextSceneName = "TST_TwoMenu";
    EXPECT_EQ(face(), "GameTwoDownloadFace");
    log_.clear();
    ASSERT_TRUE(twoButton().click());
    ASSERT_TRUE(stepUntil([&] { return pref("Zyrvane") == 1 && face() == "GameTwoFace"; }))
        << logText();
    if (c.whole) {
      // A second store reads the file itself; asking the engine's store could show a value that is
      // in memory but was not flushed.
      SettingsStore onDisk;
      ASSERT_TRUE(onDisk.open(store));
      EXPECT_EQ(onDisk.getInt("Zyrvane"), 1) << "counted and flushed";
    }
    EXPECT_TRUE(engine_->sourceOfScene("TST_TwoMenu"));
    EXPECT_EQ(served() - servedBefore, c.whole ? 0u : 1u);
    engine_->prefs().close();
    EXPECT_TRUE(logged(c.whole ? "is whole; counted as downloaded" : "deleted the unloadable",
                       LogLevel::Info))
        << logText();
  }
}

TEST_F(LaunchButtonTest, OfflineDownloadClickShowsOrHidesTheNoNetworkPanelPerGame) {
  engine_->platform().setNetworkOverride(false);
  open("AppMenu");
  GameObject* panel = find("Canvas/InternetPanel");
  one().Download();
  EXPECT_TRUE(panel->activeSelf());  // game one shows it first
  runFor(2.1);
  EXPECT_FALSE(panel->activeSelf());
  // Game two's click arrives with the panel already up and must leave it up; as with game one, it
  // is gone 2.1 seconds later.
  panel->setActive(true);
  ASSERT_TRUE(twoButton().click());  // game two's download face
  EXPECT_TRUE(panel->activeSelf());
  runFor(2.1);
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_FALSE(two().checkIsDownloading);
  EXPECT_EQ(served(), 0u);
}

TEST_F(LaunchButtonTest, ProgressShownWhileDownloadingFreezesOffline) {
  open("AppMenu");
  DLCButton& b = two();
  // No download runs here: the flag and the two values are set by hand, so the display is tested
  // apart from the transfer.
  b.checkIsDownloading = true;
  const std::pair<float, int> steps[] = {{0.125f, 12}, {0.375f, 38}};
  for (auto [v, pct] : steps) {
    b.progressSliderValue = v;
    b.percenTage = pct;
    frames();
    EXPECT_FLOAT_EQ(bar(), v);
    EXPECT_EQ(percent(), std::to_string(pct) + "%");
  }
  engine_->platform().setNetworkOverride(false);
  // Offline the new values are set but not shown: the text stays at 38% until the network returns,
  // then goes straight to 90%.
  b.progressSliderValue = 0.9f;
  b.percenTage = 90;
  frames();
  EXPECT_TRUE(active("Canvas/InternetPanel"));
  EXPECT_EQ(percent(), "38%");
  engine_->platform().setNetworkOverride(true);
  frames();
  EXPECT_FALSE(active("Canvas/InternetPanel"));
  EXPECT_EQ(percent(), "90%");
}

TEST_F(LaunchButtonTest, MissingOrUnloadableCacheShowsTheGameAsNotDownloaded) {
  struct Case {
    const char* cachedBytes;  // null: no file
  };
  for (Case c : {Case{nullptr}, Case{"TWBUNDLE truncated"}}) {
    SCOPED_TRACE(c.cachedBytes ? "unloadable" : "missing");
    std::filesystem::remove_all(cache());
    if (c.cachedBytes) writeFile(cache() / "zyrvane", c.cachedBytes);
    // Both stored values claim a download that the cache cannot back, once with no file and once
    // with a file cut short.
    setPref("Zyrvane", 1);
    setPref("Qenmara", 1);
    if (c.cachedBytes) writeFile(cache() / "qenmara", c.cachedBytes);
    open("AppMenu");
    log_.clear();
    ASSERT_TRUE(twoButton().click());  // "Zyrvane" is 1: the available face loads the bundle
    one().LoadDLCAsset();
    steppedFrames(8);
    EXPECT_EQ(scene(), "AppMenu");
    EXPECT_FALSE(two().downloaded);
    EXPECT_FALSE(one().downloaded);
    EXPECT_EQ(pref("Zyrvane"), 0);
    EXPECT_FALSE(std::filesystem::exists(cache() / "zyrvane"));
    EXPECT_FALSE(std::filesystem::exists(cache() / "qenmara"));
    // Game one's stored value is checked only for the unloadable file; for the missing file the
    // test makes no claim about it.
    if (c.cachedBytes) {
      EXPECT_EQ(pref("Qenmara"), 0);
    }
    EXPECT_FALSE(active("Canvas/LoadingPanel"));
    EXPECT_TRUE(logged("zyrvane", LogLevel::Error)) << logText();
    EXPECT_TRUE(logged("qenmara", LogLevel::Error)) << logText();
    // Game two is back on its download face: the next click downloads.
    EXPECT_FALSE(two().checkIsDownloading);
    EXPECT_EQ(face(), "GameTwoDownloadFace");
    twoButton().click();
    EXPECT_TRUE(two().checkIsDownloading);
    // A click during the download still runs the earlier face's load too,
    // which leaves the download alone.
    log_.clear();
    twoButton().click();
    EXPECT_TRUE(active("Canvas/LoadingPanel"));
    EXPECT_FALSE(logged("no cached bundle", LogLevel::Error)) << logText();
    // Nothing is served here: the download fails and leaves nothing behind.
    ASSERT_TRUE(stepUntil([&] { return !two().checkIsDownloading; }));
    EXPECT_FALSE(std::filesystem::exists(cache() / "zyrvane"));
  }
}

TEST_F(LaunchButtonTest, DropBoxFlagCutsTheQueryBeforeNamingTheCacheFile) {
  open("AppMenu");
  struct Case {
    bool dropBox;
    const char* url;
    const char* file;
  };
  // Uncut, the first address yields b.zip after its last slash and so b; cut at the question mark
  // it yields Game. With dl=0 both ways agree.
  const Case cases[] = {
      {true, "https://h/s/Game.bundle?path=a/b.zip", "Game"},
      {false, "https://h/s/Game.bundle?path=a/b.zip", "b"},
      {true, "https://h/s/Game.bundle?dl=0", "Game"},
      {false, "https://h/s/Game.bundle?dl=0", "Game"},
  };
  for (const auto& c : cases) {
    one().isDropBox = c.dropBox;
    one().dlcUrl = c.url;
    EXPECT_FALSE(one().isGameDownloaded());
    EXPECT_EQ(std::filesystem::path(one().getFilePath()), cache() / c.file) << c.url;
    // Game two's setFilePath never cuts the query.
    two().isDropBox = true;
    two().dlcUrl = c.url;
    two().setFilePath();
    EXPECT_EQ(std::filesystem::path(two().filePath), cache() / loaderFileName(c.url)) << c.url;
  }
}

TEST_F(LaunchButtonTest, DownloadingTextCyclesEverySixSeconds) {
  open("AppMenu");
  find("Canvas/LoadingPanel")->setActive(true);
  Text* status = find("Canvas/LoadingPanel/Status")->getComponent<Text>();
  frames();
  // Taken after the first frame with the panel up, this is the zero point of the six-second steps.
  const double t0 = engine_->time().time();
  const char* cycle[] = {"Initilizing Assets...", "Downloading Game Assets...",
                         "Getting Game Ready...", "Initilizing Assets..."};
  EXPECT_EQ(status->text, cycle[0]);
  // Each change is caught from both sides: for k = 2 the text at 11.9 seconds is still the second
  // one, and at 12.05 it is the third. At 18 the cycle is back at its first text.
  for (int k = 1; k < 4; ++k) {
    runUntilClock(t0 + 6.0 * k - 0.1);
    EXPECT_EQ(status->text, cycle[k - 1]) << k;
    runUntilClock(t0 + 6.0 * k + 0.05);
    EXPECT_EQ(status->text, cycle[k]) << k;
  }
}

}  // namespace
}  // namespace tw::game
