// The consent screen and the app menu.
#include <gtest/gtest.h>

#include "engine/core/AppSettings.h"
#include "engine/platform/Platform.h"
#include "engine/ui/Button.h"
#include "game/content/ConsentScript.h"
#include "support/GameFixture.h"

namespace tw::game {
namespace {

// Drives the consent dialog and the app menu's buttons in a running engine and reads the outcome
// from the active scene, the stored IsFirstTime value, the addresses handed to the open handler,
// and the sound and host records. Settings and the handler go in before the scene is opened. After
// an answer, frames() runs before the scene name is read, so that the switch can take place.
class ConsentTest : public test::GameFixture {
 protected:
  ConsentScript& consent() { return *engine_->findFirst<ConsentScript>(true); }
  // False also when the scene holds no ConsentScript or the script's object has no children; the
  // dialog is its first child.
  bool dialogUp() {
    auto* c = engine_->findFirst<ConsentScript>(true);
    return c && c->gameObject().transform().childCount() > 0 &&
           c->gameObject().transform().child(0)->gameObject().activeInHierarchy();
  }
  std::string scene() { return engine_->activeScene() ? engine_->activeScene()->name() : ""; }
};

TEST_F(ConsentTest, DeclineOpensTheNextSceneAndAsksAgainNextTime) {
  open("Consent");
  EXPECT_TRUE(dialogUp());
  // Reading the policy is not an answer: the dialog stays up and the stored value is still 0.
  consent().openPrivacyPolicy();
  EXPECT_TRUE(dialogUp());
  EXPECT_EQ(pref("IsFirstTime"), 0);
  consent().No();
  frames();
  EXPECT_EQ(scene(), "Loader");
  open("Consent");
  EXPECT_TRUE(dialogUp());
}

TEST_F(ConsentTest, AcceptSkipsTheDialogForGood) {
  open("Consent");
  consent().Yes();
  EXPECT_EQ(pref("IsFirstTime"), 1);
  frames();
  EXPECT_EQ(scene(), "Loader");
  // The stored value need not be 1 to count as accepted: 7 and -3 skip the dialog too.
  for (int stored : {1, 7, -3}) {
    setPref("IsFirstTime", stored);
    open("Consent");
    EXPECT_FALSE(dialogUp());
    frames();
    EXPECT_EQ(scene(), "Loader") << stored;
  }
}

TEST_F(ConsentTest, LinksOpenTheirAddressesAndLeaveTheDialogUp) {
  std::vector<std::string> opened;
  engine_->platform().setOpenHandler([&](std::string_view a) { opened.emplace_back(a); });
  engine_->settings().set("privacy.url", "https://example.org/privacy");
  engine_->settings().set("terms.url", "https://example.org/terms");
  open("Consent");
  consent().openPrivacyPolicy();
  consent().openTermPolicy();
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/privacy", "https://example.org/terms"}));
  EXPECT_TRUE(dialogUp());
  EXPECT_EQ(pref("IsFirstTime"), 0);
  EXPECT_EQ(scene(), "Consent");
}

TEST_F(ConsentTest, AppMenuButtonsClickAndOpenTheStoreAddresses) {
  std::vector<std::string> opened;
  engine_->platform().setOpenHandler([&](std::string_view a) { opened.emplace_back(a); });
  engine_->settings().set("store.moreGames", "https://store.example.org/developer");
  engine_->settings().set("store.app", "https://store.example.org/app");
  open("AppMenu");
  frames(2);
  EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "click"), 0) << "no click before a button";
  struct Case {
    const char* button;
    const char* address;  // null: opens nothing
  };
  const Case cases[] = {{"Canvas/MoreGames", "https://store.example.org/developer"},
                        {"Canvas/RateUs", "https://store.example.org/app"},
                        {"Canvas/Library", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // Both records run on across clicks, so they are emptied to make the checks below belong to
    // this button alone.
    sounds.clear();
    opened.clear();
    ASSERT_TRUE(find(c.button)->getComponent<Button>()->click());
    frames();
    if (c.address) {
      EXPECT_EQ(opened, std::vector<std::string>{c.address});
      EXPECT_EQ(std::count(sounds.begin(), sounds.end(), "click"), 1);
    } else {
      EXPECT_TRUE(opened.empty());
    }
  }
}

TEST_F(ConsentTest, AppMenuReportsItselfOnceEachStart) {
  open("AppMenu");
  frames(3);
  EXPECT_EQ(std::count(host.begin(), host.end(), "OpenSelectlevel"), 1);
  open("AppMenu");
  // host is not cleared between the two starts, so the second report takes the running count from
  // 1 to 2.
  EXPECT_EQ(std::count(host.begin(), host.end(), "OpenSelectlevel"), 2);
}

}  // namespace
}  // namespace tw::game
