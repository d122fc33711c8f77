// The play scene's panels: upgrades, level cash, unlocking, pause, leaving,
// rewarded videos; both games from one table.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/audio/AudioSource.h"
#include "engine/core/SettingsStore.h"
#include "engine/platform/AdService.h"
#include "engine/platform/Platform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "game/level/GameManager.h"
#include "game/level/UIManager1.h"
#include "game/menus/MainMenu.h"
#include "support/GameFixture.h"

namespace tw::game {
namespace {

// Calls the panel component's methods directly, as its buttons would, on an opened play scene of
// either game, and checks which panels show, what is stored, how fast time runs and what the host
// is told. Preferences that a panel reads at start have to be stored before the scene opens, so
// table cases that depend on them open it again each time. The component is reached through the
// director's static instance, which makes an open scene a precondition for ui(). Some cases also
// rely on state outside the scene, such as the static FromMenu flag and the queue of the ad
// service.
template <class V>
class PanelsTest : public test::GameFixture {
 protected:
  void openPlay() { open(std::string(V::kPlayScene)); }
  UIManager1T<V>& ui() { return *GameManagerT<V>::instance->UIRef.get(); }
  std::string coins() { return find("Canvas/HUD/CoinsText")->template getComponent<Text>()->text; }
};

TYPED_TEST_SUITE(PanelsTest, test::Variants);

// Score and level before the upgrade, then what both must be after it. A refused upgrade repeats
// the first pair.
struct UpgradeCase {
  int score, level;
  int scoreAfter, levelAfter;
  bool buttonHidden;
};

TYPED_TEST(PanelsTest, UpgradesCostTwelveHundredUpToLevelThree) {
  using V = TypeParam;
  // At 1200 and level 2 the upgrade is paid in full: 1200 - 1200 leaves 0 and the level becomes 3.
  // One coin less changes nothing. The last row holds the largest int, which would overflow if it
  // were raised by one.
  const UpgradeCase cases[] = {
      {1199, 0, 1199, 0, false},  // refused
      {1200, 2, 0, 3, true},      // the third indicator shows, the button hides
      {5000, 3, 5000, 3, true},   // at the top nothing changes
      {100, 3, 100, 3, true},     // refused at the top too
      // A stored level far past the top (a damaged or edited store) shows
      // what the top shows, at once.
      {100, 2147483647, 100, 2147483647, true},
  };
  // Gun and health share price and limits, so the same table runs for both with only the key,
  // button and indicator names exchanged.
  for (bool health : {false, true}) {
    std::string_view levelKey = health ? V::Keys::healthLevel : V::Keys::gunLevel;
    const char* button = health ? "Canvas/HUD/UpgradeHealth" : "Canvas/HUD/UpgradeGun";
    for (const auto& c : cases) {
      this->setPref(V::Keys::score, c.score);
      this->setPref(levelKey, c.level);
      // Opened after the preferences are set, so the indicators start from the stored level and
      // nothing hidden by the previous case remains.
      this->openPlay();
      if (health) {
        this->ui().healthUpgrade();
      } else {
        this->ui().gunUpgrade();
      }
      EXPECT_EQ(this->pref(V::Keys::score), c.scoreAfter) << c.score << "/" << c.level;
      EXPECT_EQ(this->pref(levelKey), c.levelAfter);
      EXPECT_EQ(this->coins(), std::to_string(c.scoreAfter));
      EXPECT_EQ(!this->active(button), c.buttonHidden);
      // Indicators are numbered from 0, so the third one ends in 2. It must also show when the
      // upgrade itself was refused.
      if (c.levelAfter >= 3) {
        const char* third = health ? "Canvas/HUD/HealthLevel2" : "Canvas/HUD/GunLevel2";
        EXPECT_TRUE(this->active(third));
      }
    }
  }
  // The other game's keys are untouched.
  using Other = std::conditional_t<isGameOne<V>, Zyr, Qen>;
  EXPECT_EQ(this->pref(Other::Keys::score), 0);
  EXPECT_EQ(this->pref(Other::Keys::gunLevel), 0);
}

TYPED_TEST(PanelsTest, ProgressThatMustNotBeLostIsWrittenOutAtOnce) {
  using V = TypeParam;
  SettingsStore& prefs = this->engine_->prefs();
  // Gives the store a file in a fresh temporary directory, so that flush() has somewhere to write.
  prefs.open(std::filesystem::path(test::makeTempDir()) / "prefs.db");
  // Enough for both upgrades in the table: 5000 - 1200 - 1200 leaves 2600, so neither is refused
  // and each has something to write.
  this->setPref(V::Keys::score, 5000);
  this->openPlay();
  struct Case {
    const char* what;
    void (UIManager1T<V>::*op)();
    bool written;  // flushed by the operation itself
  };
  // All operations run in one scene, one after the other. NextLevel comes last because it starts a
  // reload.
  const Case cases[] = {
      {"help confirmed", &UIManager1T<V>::HelpOK, true},
      {"gun upgrade", &UIManager1T<V>::gunUpgrade, true},
      {"health upgrade", &UIManager1T<V>::healthUpgrade, true},
      {"coin reward", &UIManager1T<V>::RewardedVideoCallBackForCoins, true},
      {"level unlocked", &UIManager1T<V>::UnlockNextLevel, false},
      {"next level", &UIManager1T<V>::NextLevel, false},
  };
  for (const Case& c : cases) {
    // Starts each operation with nothing pending, so dirty() afterwards speaks for that operation
    // alone. For the rows marked false it also proves that a value was changed but left for a
    // later flush.
    ASSERT_TRUE(prefs.flush());
    (this->ui().*c.op)();
    EXPECT_EQ(prefs.dirty(), !c.written) << c.what;
  }
}

TYPED_TEST(PanelsTest, AMissingSoundOrPanelIsNamedAndTheRestGoesOn) {
  this->openPlay();
  this->engine_->destroy(this->ui().gameObject().template getComponent<AudioSource>());
  // A frame passes after the component is destroyed, then the log is cleared, so the count holds
  // only what GameOverUI reports.
  this->frames();
  this->log_.clear();
  this->ui().GameOverUI(true);
  EXPECT_TRUE(this->active("Canvas/WinDialog"));
  EXPECT_EQ(this->log_.count(LogLevel::Error), 1);
  EXPECT_TRUE(this->log_.contains("missing reference: UIManager1.myAudio.PlayOneShot"));
  // So is a missing panel.
  this->engine_->destroy(this->find("Canvas/LoseDialog"));
  this->frames();
  this->log_.clear();
  this->ui().GameOverUI(false);
  // Checks only for the panel's line and not the number of errors, because the sound is still
  // missing as well.
  EXPECT_TRUE(this->log_.contains("missing reference: UIManager1.gameLoseDailog.SetActive"));
}

TYPED_TEST(PanelsTest, RefusalShowsTheNotEnoughPopupAsEachGameDoes) {
  using V = TypeParam;
  const char* popup = isGameOne<V> ? "Canvas/NoCoin" : "Canvas/NotEnoughCash";
  this->openPlay();
  // No coins were stored, so both upgrades are refused for lack of money.
  this->ui().gunUpgrade();
  EXPECT_EQ(this->active(popup), !isGameOne<V>);  // game one shows it for health only
  this->ui().healthUpgrade();
  EXPECT_TRUE(this->active(popup));
  // Its own button closes it in both games.
  ASSERT_TRUE(this->find(std::string(popup) + "/Close")->template getComponent<Button>()->click());
  EXPECT_FALSE(this->active(popup));
}

TYPED_TEST(PanelsTest, WinPanelShowsTheLevelCash) {
  using V = TypeParam;
  const std::pair<int, const char*> cases[] = {{0, "300"}, {1, "400"}, {3, "400"}, {4, "500"},
                                               {6, "600"}, {7, "800"}, {8, "400"}, {9, "600"},
                                               {12, "0"},  {-1, "0"}};
  for (auto [level, text] : cases) {
    this->setPref(V::Keys::currentLevel, level);
    this->openPlay();
    this->ui().GameOverUI(true);
    EXPECT_EQ(this->find("Canvas/WinDialog/LevelCash")->template getComponent<Text>()->text, text)
        << level;
    EXPECT_EQ(this->engine_->time().timeScale(), 0.0f);
  }
}

TYPED_TEST(PanelsTest, UnlockNextLevel) {
  using V = TypeParam;
  struct Case {
    int current, unlocked, unlockedAfter, freeKill;
  };
  // Finishing the newest open level, 7 with 7 unlocked, opens 8. At 8 the count stays and FreeKill
  // becomes 1 instead. When the played level is not the newest, as with 3 and 2, nothing changes.
  const Case cases[] = {{7, 7, 8, 0}, {8, 8, 8, 1}, {3, 2, 2, 0}, {0, 0, 1, 0}};
  this->openPlay();
  for (auto c : cases) {
    this->setPref(V::Keys::currentLevel, c.current);
    // These two keys are plain text without a part for each game, so both games use the same
    // names.
    this->setPref("UnlockLevels", c.unlocked);
    // The row for level 8 leaves a 1 behind, which would spoil the rows after it.
    this->setPref("FreeKill", 0);
    this->ui().UnlockNextLevel();
    EXPECT_EQ(this->pref("UnlockLevels"), c.unlockedAfter) << c.current;
    EXPECT_EQ(this->pref("FreeKill"), c.freeKill) << c.current;
  }
}

TYPED_TEST(PanelsTest, PauseSilencesTheLevelAndResumeBringsItBack) {
  using V = TypeParam;
  this->openPlay();
  this->host.clear();
  this->ui().PauseGame();
  // Slowed to a thousandth and not stopped, unlike the win panel, which sets the scale to 0.
  EXPECT_EQ(this->engine_->time().timeScale(), 0.001f);
  EXPECT_TRUE(this->active("Canvas/PauseDialog"));
  for (auto& s : this->ui().stopAudios) EXPECT_FALSE(s->enabled());
  this->ui().ResumeGame();
  EXPECT_EQ(this->engine_->time().timeScale(), 1.0f);
  for (auto& s : this->ui().stopAudios) EXPECT_TRUE(s->enabled());
  EXPECT_FALSE(this->active("Canvas/PauseDialog"));
  // Compares the whole list, so each call has to send exactly one message, in this order.
  EXPECT_EQ(this->host, (std::vector<std::string>{test::suffixed<V>("OpenPauseGame"),
                                                  test::suffixed<V>("OpenResumeGame")}));
}

TYPED_TEST(PanelsTest, StoryPanelOnlyAfterTheMainMenu) {
  using V = TypeParam;
  // The flag is static and outlives scenes. It is set before the opening that uses it up, so the
  // second opening finds it false.
  MainMenuT<V>::FromMenu = true;
  this->openPlay();
  EXPECT_TRUE(this->active("Canvas/StoryDialog"));
  EXPECT_TRUE(this->sentHost(test::suffixed<V>("OpenstoryDailog")));
  EXPECT_FALSE(MainMenuT<V>::FromMenu);
  this->ui().StoryOK();
  EXPECT_TRUE(this->active("Canvas/HelpDialog"));
  this->ui().HelpOK();
  EXPECT_EQ(this->pref(V::Keys::showHelp), 1);
  this->openPlay();  // a restart: no story
  EXPECT_FALSE(this->active("Canvas/StoryDialog"));
}

TYPED_TEST(PanelsTest, NextLevelCountsUpAndReloadsThePlayScene) {
  using V = TypeParam;
  this->openPlay();
  // The win panel stops time, which gives the check for a scale of 1 after NextLevel its meaning.
  this->ui().GameOverUI(true);
  this->ui().NextLevel();
  EXPECT_EQ(this->pref(V::Keys::currentLevel), 1);
  EXPECT_EQ(this->engine_->time().timeScale(), 1.0f);
  EXPECT_TRUE(this->active("Canvas/LoadingDialog"));
  // The loading panel shows first and the scene changes over the next frames. The case allows
  // eight for it.
  this->frames(8);
  ASSERT_NE(this->engine_->activeScene(), nullptr);
  EXPECT_EQ(this->engine_->activeScene()->name(), V::kPlayScene);
  EXPECT_FALSE(this->active("Canvas/WinDialog"));
}

TYPED_TEST(PanelsTest, LeavingForTheMenusSendsHomeBtn) {
  using V = TypeParam;
  this->openPlay();
  // Leaving from the pause shows that both the slowed time and the pause panel are undone.
  this->ui().PauseGame();
  this->host.clear();
  this->ui().MainMenu1();
  EXPECT_EQ(this->host, std::vector<std::string>{"HomeBtn"});
  EXPECT_EQ(this->engine_->time().timeScale(), 1.0f);
  EXPECT_FALSE(this->active("Canvas/PauseDialog"));
  this->frames(6);
  EXPECT_EQ(this->engine_->activeScene()->name(), V::kMainMenuScene);
  // Main1 is called for game one only, and if constexpr leaves the branch out of game two's build,
  // where no such operation is registered.
  if constexpr (isGameOne<V>) {
    this->openPlay();
    this->host.clear();
    this->ui().Main1();
    EXPECT_EQ(this->host, std::vector<std::string>{"HomeBtn"});
    this->frames(6);
    EXPECT_EQ(this->engine_->activeScene()->name(), "AppMenu");
  } else {
    // Game two has no way to the app menu.
    EXPECT_EQ(typeOf<UIManager1T<V>>()->findOp("Main1"), nullptr);
  }
}

TYPED_TEST(PanelsTest, RewardedVideosOnlyOnPhones) {
  using V = TypeParam;
  this->openPlay();
  this->setPref(V::Keys::score, 10);
  this->ui().ShowRewardedVideoForCoins();
  this->ui().ShowRewardedVideoForTime();
  EXPECT_TRUE(this->ads.empty());  // a desktop requests nothing

  this->engine_->platform().setPlatform(RuntimePlatform::Android);
  this->ui().ShowRewardedVideoForCoins();
  this->ui().ShowRewardedVideoForCoins();
  // Runs the handlers of both requests: 10 + 100 + 100 = 210. The queue must be empty afterwards,
  // or a later run would pay again.
  AdService::instance().runCompleted();
  if constexpr (isGameOne<V>) {
    EXPECT_EQ(this->ads, (std::vector<int>{6, 6}));
    EXPECT_EQ(this->pref(V::Keys::score), 210);  // two handlers, two payments
    EXPECT_EQ(AdService::instance().completedActionCount(), 0u);
  } else {
    EXPECT_TRUE(this->ads.empty());
    EXPECT_EQ(this->pref(V::Keys::score), 10);
  }
  this->ads.clear();
  // Slows time to 0.01 first, so the scale of 1 expected below shows that asking for the video
  // lifts the slowdown.
  this->ui().ShowTimePopUp();
  this->ui().ShowRewardedVideoForTime();
  if constexpr (!isGameOne<V>) {
    EXPECT_EQ(this->ads, std::vector<int>{5});
    EXPECT_EQ(this->engine_->time().timeScale(), 1.0f);
    AdService::instance().runCompleted();
    auto& clock = *GameManagerT<V>::instance->TimerRef.get();
    // The reward is 60 seconds on the clock, granted when the completed handler runs and not at
    // the request.
    EXPECT_EQ(clock.timeLeft, 60.0f);
    EXPECT_FALSE(clock.stop);
  } else {
    EXPECT_TRUE(this->ads.empty());
  }
}

// The coins text follows the stored score whatever pays it (a kill, a
// reward), not only at start, pause and purchases.
TYPED_TEST(PanelsTest, TheCoinsTextFollowsTheScore) {
  using V = TypeParam;
  this->setPref(V::Keys::score, 40);
  this->openPlay();
  EXPECT_EQ(this->coins(), "40");
  this->setPref(V::Keys::score, 140);  // what a kill's +100 does
  this->frames(1);
  EXPECT_EQ(this->coins(), "140");
}

// The loss panel says which way the mission was lost.
TYPED_TEST(PanelsTest, TheLossPanelSaysWhetherTheClockRanOutOrThePlayerDied) {
  using V = TypeParam;
  struct Case {
    const char* name;
    float timeLeft;
    const char* said;
  } cases[] = {
      {"time up", -0.01f, UIManager1T<V>::kTimeUpText},
      {"death", 120.0f, UIManager1T<V>::kDestroyedText},
  };
  for (const Case& c : cases) {
    this->openPlay();
    GameManagerT<V>::instance->TimerRef.get()->timeLeft = c.timeLeft;
    this->ui().GameOverUI(false);
    EXPECT_TRUE(this->active("Canvas/LoseDialog")) << c.name;
    Text* reason = this->find("Canvas/LoseDialog/Reason")->template getComponent<Text>();
    EXPECT_EQ(reason->text, c.said) << c.name;
  }
}

// Where no video can be shown (a desktop, or an offer the game has no video
// for), WATCH and +COINS say so and the game goes on at its own speed
// instead of staying at the offer's 1 %.
TYPED_TEST(PanelsTest, WithNoVideoToShowTheOfferSaysSoAndTheGameGoesOn) {
  using V = TypeParam;
  this->openPlay();
  struct Case {
    const char* name;
    void (UIManager1T<V>::*open)();
    void (UIManager1T<V>::*watch)();
    const char* dialog;
  } cases[] = {
      {"time", &UIManager1T<V>::ShowTimePopUp, &UIManager1T<V>::ShowRewardedVideoForTime,
       "Canvas/MoreTimeDialog"},
      {"health", &UIManager1T<V>::ShowHealthPopUp, &UIManager1T<V>::ShowRewardedVideoForHealth,
       "Canvas/MoreHealthDialog"},
      {"coins", nullptr, &UIManager1T<V>::ShowRewardedVideoForCoins, nullptr},
  };
  for (const Case& c : cases) {
    if (c.open) (this->ui().*c.open)();
    (this->ui().*c.watch)();
    EXPECT_TRUE(this->ads.empty()) << c.name;
    EXPECT_EQ(this->engine_->time().timeScale(), 1.0f) << c.name;
    if (c.dialog) {
      EXPECT_FALSE(this->active(c.dialog)) << c.name;
    }
    ASSERT_TRUE(this->active("Canvas/HUD/Notice")) << c.name;
    EXPECT_EQ(this->find("Canvas/HUD/Notice")->template getComponent<Text>()->text,
              UIManager1T<V>::kNoVideoText);
    this->runFor(UIManager1T<V>::kNoticeSeconds + 0.5);
    EXPECT_FALSE(this->active("Canvas/HUD/Notice")) << c.name << ": the notice goes again";
  }
}

}  // namespace
}  // namespace tw::game
