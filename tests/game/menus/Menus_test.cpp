// Main menus, gun selection, story texts and timed scene changes, for both
// games from one table.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/core/SettingsStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/level/StartNextScene.h"
#include "game/level/TextMove.h"
#include "game/menus/GunAttributes.h"
#include "game/menus/GunSelection.h"
#include "game/menus/MainMenu.h"
#include "game/player/PlayerController.h"
#include "support/GameFixture.h"

namespace tw::game {
namespace {

// Opens the menu, gun selection, story and intro scenes of either game by name, presses buttons
// through their methods and steps frames until text, stored choices or the next scene appear.
// Preferences are the link between scenes: gun unlocks are written in one and read when another
// opens. Scene names are built from the game's class prefix, so one body serves both games, and
// scene changes need several frames before the new scene can be checked.
template <class V>
class MenusTest : public test::GameFixture {
 protected:
  GunSelectionT<V>& guns() { return *engine_->findFirst<GunSelectionT<V>>(); }
  bool shown(std::string_view path) { return active(path); }
};

TYPED_TEST_SUITE(MenusTest, test::Variants);

TYPED_TEST(MenusTest, PlayButtonReportsAndLoadsThePlaySceneWithABar) {
  using V = TypeParam;
  // The flag is static and may still be set from another case. Cleared here, it proves that
  // opening the menu sets it.
  MainMenuT<V>::FromMenu = false;
  this->open(std::string(V::kMainMenuScene));
  EXPECT_TRUE(MainMenuT<V>::FromMenu);
  this->frames(3);
  EXPECT_FALSE(this->log_.contains("Async not loaded!"));  // nothing before the button
  auto* menu = this->engine_->template findFirst<MainMenuT<V>>();
  menu->PlayButton();
  EXPECT_EQ(this->host.back(), test::suffixed<V>("OpenStartGame"));
  EXPECT_TRUE(this->shown("Canvas/LoadingDialog"));
  Image* bar = this->find("Canvas/LoadingDialog/LoadingBar")->template getComponent<Image>();
  float last = 0;
  // The bar may stand still between frames but must never run backwards.
  for (int i = 0; i < 3; ++i) {
    this->frames(1);
    EXPECT_GE(bar->fillAmount(), last);
    last = bar->fillAmount();
  }
  this->frames(4);
  ASSERT_NE(this->engine_->activeScene(), nullptr);
  EXPECT_EQ(this->engine_->activeScene()->name(), V::kPlayScene);
}

TYPED_TEST(MenusTest, ScenesPlayTheirClickOnlyForAButton) {
  using V = TypeParam;
  const std::string p(V::kClassPrefix);
  for (const std::string& scene :
       {p + "MainMenu", p + "GunSelection", p + "GamePlay", p + "FreeKillMode"}) {
    SCOPED_TRACE(scene);
    this->sounds.clear();
    this->open(scene);
    // Two frames give a sound that starts by itself the chance to show up in the list.
    this->frames(2);
    EXPECT_EQ(std::count(this->sounds.begin(), this->sounds.end(), "click"), 0);
  }
}

TYPED_TEST(MenusTest, GunSelectionBrowsesUnlocksAndChooses) {
  using V = TypeParam;
  // Unlocks and choices are written out at once.
  SettingsStore& prefs = this->engine_->prefs();
  prefs.open(std::filesystem::path(test::makeTempDir()) / "prefs.db");
  this->open(test::prefixed<V>("GunSelection"));
  auto& g = this->guns();
  EXPECT_TRUE(this->shown("Guns/Gun1"));
  EXPECT_TRUE(this->shown("Canvas/Select"));
  EXPECT_FALSE(this->shown("Canvas/Buy"));
  g.LeftButton();
  EXPECT_FALSE(this->find("Canvas/Left")->template getComponent<Button>()->interactable);
  g.RightButton();
  EXPECT_FALSE(this->shown("Guns/Gun1"));
  EXPECT_TRUE(this->shown("Guns/Gun2"));
  EXPECT_TRUE(this->shown("Canvas/Buy"));
  EXPECT_FALSE(this->shown("Canvas/Select"));
  EXPECT_EQ(this->find("Canvas/Price")->template getComponent<Text>()->text, "$2");
  ASSERT_TRUE(prefs.flush());
  g.UnlockGunViaMoney();
  EXPECT_FALSE(prefs.dirty());
  EXPECT_EQ(this->pref(std::string(V::Keys::gunPrefix) + "2"), 1);
  EXPECT_TRUE(this->shown("Canvas/Select"));
  g.RightButton();
  EXPECT_EQ(this->find("Canvas/Price")->template getComponent<Text>()->text, "$2.5");
  g.RightButton();  // clamped at gun 3
  EXPECT_FALSE(this->find("Canvas/Right")->template getComponent<Button>()->interactable);
  g.UnlockGunViaMoney();
  g.SelectGun();
  EXPECT_FALSE(prefs.dirty());
  EXPECT_EQ(this->pref(V::Keys::currentGun), 2);
  this->frames(6);
  ASSERT_NE(this->engine_->activeScene(), nullptr);
  EXPECT_EQ(this->engine_->activeScene()->name(), V::kPlayScene);
  // The level starts with the chosen gun; the mission director then resets
  // the stored choice.
  auto* pc = this->find("PlayerRig/Player")->template getComponent<PlayerControllerT<V>>();
  ASSERT_NE(pc, nullptr);
  EXPECT_EQ(pc->gun(), 2);
  EXPECT_EQ(this->pref(V::Keys::currentGun), 0);
}

TYPED_TEST(MenusTest, StoredUnlocksApplyWhenTheScreenOpens) {
  using V = TypeParam;
  // Stored before the scene opens, since the guns take up their unlocks as they start.
  this->setPref(std::string(V::Keys::gunPrefix) + "3", 1);
  this->open(test::prefixed<V>("GunSelection"));
  this->frames(1);
  auto* gun3 = this->find("Guns/Gun3")->template getComponent<GunAttributesT<V>>();
  auto* gun2 = this->find("Guns/Gun2")->template getComponent<GunAttributesT<V>>();
  // Guns start hidden; each applies its unlock before its own first frame.
  this->guns().RightButton();
  EXPECT_TRUE(this->shown("Canvas/Buy"));  // gun 2 is still locked
  this->guns().RightButton();
  // Gun 3 is shown for the first time: its stored unlock already counts.
  EXPECT_FALSE(gun3->locked);
  EXPECT_TRUE(this->shown("Canvas/Select"));
  EXPECT_FALSE(this->shown("Canvas/Buy"));
  this->frames(1);
  EXPECT_FALSE(gun3->locked);
  // Only gun 3 was stored as unlocked, so its neighbour must not be opened along with it.
  EXPECT_TRUE(gun2->locked);
}

TYPED_TEST(MenusTest, StoryTextTypesOneCharacterPerTick) {
  using V = TypeParam;
  this->setFrameDt(0.02);
  // A scale of 0 left by an earlier scene would keep the text from advancing, so the story scene
  // has to set it back to 1 itself.
  this->engine_->time().setTimeScale(0);
  this->open(test::prefixed<V>("Story"));
  EXPECT_EQ(this->engine_->time().timeScale(), 1.0f);
  auto* mover = this->engine_->template findFirst<TextMoveT<V>>();
  const std::string full = mover->textContent;
  // One character takes 0.02 s, which is one frame here. Two spare ticks cover the start.
  this->runFor(0.02 * (full.size() + 2));
  EXPECT_EQ(this->find("Canvas/StoryText")->template getComponent<Text>()->text, full);
}

TYPED_TEST(MenusTest, IntroMovesOnAfterItsWait) {
  using V = TypeParam;
  this->setFrameDt(0.1);
  this->open(test::prefixed<V>("Intro"));
  // Brackets the change: the intro is still there at 5.8 s and gone by 6.3 s.
  this->runFor(5.8);
  EXPECT_EQ(this->engine_->activeScene()->name(), test::prefixed<V>("Intro"));
  this->runFor(0.5);
  EXPECT_EQ(this->engine_->activeScene()->name(), "AppMenu");
}

}  // namespace
}  // namespace tw::game
