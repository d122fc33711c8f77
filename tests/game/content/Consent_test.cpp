// The consent screen and the app menu.
#include <gtest/gtest.h>

#include "game/content/ConsentScript.h"
#include "support/GameFixture.h"

namespace tw::game {
namespace {

class ConsentTest : public test::GameFixture {
 protected:
  ConsentScript& consent() { return *engine_->findFirst<ConsentScript>(true); }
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
  for (int stored : {1, 7, -3}) {
    setPref("IsFirstTime", stored);
    open("Consent");
    EXPECT_FALSE(dialogUp());
    frames();
    EXPECT_EQ(scene(), "Loader") << stored;
  }
}

TEST_F(ConsentTest, AppMenuReportsItselfOnceEachStart) {
  open("AppMenu");
  frames(3);
  EXPECT_EQ(std::count(host.begin(), host.end(), "OpenSelectlevel"), 1);
  open("AppMenu");
  EXPECT_EQ(std::count(host.begin(), host.end(), "OpenSelectlevel"), 2);
}

}  // namespace
}  // namespace tw::game
