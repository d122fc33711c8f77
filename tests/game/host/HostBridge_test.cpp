// The host bridge: sender texts, host object creation, reward registration
// and the host's reward calls.
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <fstream>
#include <thread>

#include "engine/core/BackgroundWork.h"
#include "engine/core/SettingsStore.h"
#include "engine/platform/HostLayer.h"
#include "engine/runtime/Engine.h"
#include "engine/ui/Button.h"
#include "game/host/ReciveAndroidMsgUtil.h"
#include "game/host/SendMsgAndroidUtil.h"
#include "support/EngineFixture.h"

namespace tw::game {
namespace {

// Drives the host bridge through a real engine and small scenes, with a recording host in place of
// an outside one. Outgoing texts are caught by an engine observer and collected in `sent`;
// incoming calls go to the receiver directly, through HostLayer, or from a child process behind a
// pipe, and show as stored scores or log lines. The backend and the statics of both components
// outlive a single test, so they are reset at both ends. A test that swaps the backend must also
// reset the sender's statics, or the cached sender and host object stay in use.
class HostBridgeTest : public test::EngineFixture {
 protected:
  HostBridgeTest() {
    SendMsgAndroidUtil::resetStatics();
    ReciveAndroidMsgUtil::resetStatics();
    HostLayer::setBackend(makeRecordingHost());
    observer_ = engine_->addObserver([this](std::string_view type, const json& f) {
      if (type == "host") sent.push_back(f["text"].get<std::string>());
    });
    // "Bridge" holds a sender and a receiver, "Wired" adds buttons that reach the sender by its
    // id, and "Other" has a sender but no receiver, so a receiver found after entering it must
    // have survived the scene change.
    std::string dir = writeContent({
        {"build.json", R"({"scenes": ["Bridge"]})"},
        {"scenes/Bridge.json", R"({"objects": [
           {"name": "Sender", "components": [{"type": "SendMsgAndroidUtil"}]},
           {"name": "AndroidReceiver", "components": [{"type": "ReciveAndroidMsgUtil"}]}]})"},
        {"scenes/Wired.json", R"({"objects": [
           {"name": "Sender", "id": "sender", "components": [{"type": "SendMsgAndroidUtil"}]},
           {"name": "AndroidReceiver", "components": [{"type": "ReciveAndroidMsgUtil"}]},
           {"name": "Shop", "components": [{"type": "Button", "fields": {"onClick": [
             {"target": {"ref": "sender"}, "component": "SendMsgAndroidUtil",
              "operation": "ClickOpenUIBtn", "arg": "Shop", "arg2": false}]}}]},
           {"name": "Ad", "components": [{"type": "Button", "fields": {"onClick": [
             {"target": {"ref": "sender"}, "component": "SendMsgAndroidUtil",
              "operation": "ClickWatchAdBtn", "arg": "Coin",
              "arg2": {"target": {"ref": "sender"}, "component": "SendMsgAndroidUtil",
                       "operation": "ClickConfirmBtn"}}]}}]}]})"},
        {"scenes/Other.json", R"({"objects": [
           {"name": "Sender", "components": [{"type": "SendMsgAndroidUtil"}]}]})"},
    });
    engine_->setMainContent(std::make_unique<FolderSource>(dir));
    // gtest's fatal assertions cannot be used in a constructor, so a failed load is recorded here
    // and the test body still runs.
    EXPECT_TRUE(engine_->loadSceneNow("Bridge"));
    frames();
  }
  ~HostBridgeTest() override {
    // The observer's lambda holds `this`, so it must be gone before the fixture and its `sent`
    // list are.
    engine_->removeObserver(observer_);
    HostLayer::setBackend(nullptr);
    SendMsgAndroidUtil::resetStatics();
    ReciveAndroidMsgUtil::resetStatics();
  }
  // Not a plain getter: the call may itself look up the sender and make the host object, which can
  // log.
  SendMsgAndroidUtil& sender() { return *SendMsgAndroidUtil::Instance(); }
  ReciveAndroidMsgUtil& receiver() { return *engine_->findFirst<ReciveAndroidMsgUtil>(); }
  int prefs(std::string_view key) { return engine_->prefs().getInt(key); }

  // Filled during the sending call itself, so tests read it without running a frame. It grows
  // until a test clears it.
  std::vector<std::string> sent;
  int observer_ = 0;
};

struct SendCase {
  const char* op;
  OpArg arg;
  const char* text;
};

// The type tag and the matching member are set together, since the tag tells which member carries
// the value.
OpArg flag(bool b) {
  OpArg a;
  a.type = ArgType::Bool;
  a.b = b;
  return a;
}
OpArg text(const char* s) {
  OpArg a;
  a.type = ArgType::String;
  a.s = s;
  return a;
}

// Operations are called by name, the way scene data reaches them, so a row checks both that the
// name is registered and what it sends.
TEST_F(HostBridgeTest, EveryOperationSendsItsText) {
  const SendCase cases[] = {
      {"ClickOpenSettingBtn", flag(true), "OpenSetting"},
      {"ClickOpenSettingBtn", flag(false), "CloseSetting"},
      {"ClickStartGameBtn", {}, "StartGame"},
      {"ClickPauseBtn", flag(true), "PauseGame"},
      {"ClickPauseBtn", flag(false), "ContinueGame"},
      {"ClickContinueGameBtn", {}, "ContinueGame"},
      {"ClickQuitCurrentGameBtn", {}, "QuitCurrentGame"},
      {"GameOver", {}, "GameOver"},
      {"ClickRestartGameBtn", {}, "RestartGame"},
      {"ClickExitGameBtn", {}, "ExitGame"},
      {"ClickReturnBtn", {}, "ReturnBtn"},
      {"ClickHomeBtn", {}, "HomeBtn"},
      {"ClickBgMusicBtn", flag(true), "OpenBgMusic"},
      {"ClickBgMusicBtn", flag(false), "CloseBgMusic"},
      {"ClickAudioBtn", flag(true), "OpenAudio"},
      {"ClickAudioBtn", flag(false), "CloseAudio"},
      {"ClickVibrateBtn", flag(true), "OpenVibrate"},
      {"ClickVibrateBtn", flag(false), "CloseVibrate"},
      {"ClickRankBtn", flag(true), "OpenRank"},
      {"ClickRankBtn", flag(false), "CloseRank"},
      {"ClickOpenSkinBtn", flag(true), "OpenSelectSkin"},
      {"ClickOpenSkinBtn", flag(false), "CloseSelectSkin"},
      {"ClickSelectBtn", text("Gun2"), "ClickGun2"},
      {"ClickConfirmBtn", {}, "ConfirmBtn"},
      {"ClickCancleBtn", {}, "CancleBtn"},
      {"ClickBuyBtn", {}, "BuyBtn"},
      {"ClickStoreBtn", {}, "StoreBtn"},
      {"ClickSkillUpBtn", text("Speed"), "SkillUpSpeed"},
      {"ClickUseSkillBtn", {}, "UseSkillBtn"},
      {"LoadScene", text("QEN_GamePlay"), "LoadQEN_GamePlay"},
  };
  for (const auto& c : cases) {
    sent.clear();
    EXPECT_TRUE(sender().callOperation(c.op, c.arg)) << c.op;
    // Comparing the whole list also catches a second, unwanted message, which is why it is cleared
    // before each row.
    EXPECT_EQ(sent, std::vector<std::string>{c.text}) << c.op;
  }
  sent.clear();
  // This operation takes two arguments, so it is called directly instead of through the
  // one-argument table above.
  sender().ClickOpenUIBtn("Selectlevel", true);
  sender().ClickOpenUIBtn("Selectlevel", false);
  EXPECT_EQ(sent, (std::vector<std::string>{"OpenSelectlevel", "CloseSelectlevel"}));
}

TEST_F(HostBridgeTest, SceneButtonsCallTheTwoArgumentOperations) {
  ASSERT_TRUE(engine_->loadSceneNow("Wired"));
  frames();
  sender();  // the lookup that makes the host object, as the app menu's does
  sent.clear();
  ASSERT_TRUE(engine_->findByPath("Shop")->getComponent<Button>()->click());
  ASSERT_TRUE(engine_->findByPath("Ad")->getComponent<Button>()->click());
  // For Shop, "arg2": false picks the closing form, giving "CloseShop". For Ad, "arg2" is a nested
  // call: "RewardCoin" goes out at once, while the nested ClickConfirmBtn is only kept for the
  // answer.
  EXPECT_EQ(sent, (std::vector<std::string>{"CloseShop", "RewardCoin"}));
  // The host's answer runs the action the button registered.
  receiver().GetAndroidMsg("RewardCoin");
  // The kept action is itself a sending operation, so its run can be seen as one more text at the
  // end of the list.
  EXPECT_EQ(sent.back(), "ConfirmBtn");
}

TEST_F(HostBridgeTest, WithoutAHostEveryLookupLogsAndSendsNothing) {
  // Both steps are needed: with the statics kept, the old host object would go on sending, and
  // with the backend kept, a new lookup would find the recording host.
  SendMsgAndroidUtil::resetStatics();
  HostLayer::setBackend(nullptr);
  log_.clear();
  sendOpenUI("GameOne");
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(log_.lines().size(), 1u);
  EXPECT_EQ(log_.lines()[0].text, "JavaObject异常");
  // The cached sender is live: no further lookup, no further line.
  sendOpenUI("GameOne");
  EXPECT_EQ(log_.lines().size(), 1u);
}

TEST_F(HostBridgeTest, AFreshHostObjectAfterTheSenderWentAway) {
  sendOpenUI("A");
  // Leaving "Bridge" ends the cached sender, so the next send has to look up the one in "Other".
  // The statics are deliberately not reset, which leaves the first host object in place.
  EXPECT_TRUE(engine_->loadScene("Other"));
  frames();
  HostLayer::setBackend(nullptr);  // the new lookup fails and keeps the old host object
  log_.clear();
  sendOpenUI("B");
  EXPECT_TRUE(log_.contains("JavaObject异常"));
  // "OpenB" still arrives, through the host object made for "A", although the second lookup logged
  // a failure.
  EXPECT_EQ(sent, (std::vector<std::string>{"OpenA", "OpenB"}));
}

TEST_F(HostBridgeTest, RewardRegistrationKeepsTheFirstAction) {
  int first = 0, second = 0;
  sender().ClickWatchAdBtn("Coins", [&] { ++first; });
  // The request goes to the host again even though its action is not taken, so two texts are sent
  // but only the first action is ever run.
  sender().ClickWatchAdBtn("Coins", [&] { ++second; });
  EXPECT_EQ(sent, (std::vector<std::string>{"RewardCoins", "RewardCoins"}));
  receiver().GetAndroidMsg("RewardCoins");
  receiver().GetAndroidMsg("RewardCoins");
  // Running an action does not unregister it: two answers run it twice.
  EXPECT_EQ(first, 2);
  EXPECT_EQ(second, 0);
  EXPECT_TRUE(log_.contains("有参奖励发放!"));

  log_.clear();
  sent.clear();
  // An empty type is refused before anything is sent.
  sender().ClickWatchAdBtn("", [&] { ++first; });
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(log_.contains("广告类型为空!"));
  receiver().GetAndroidMsg("RewardNever");
  EXPECT_TRUE(log_.contains("参数异常或未注册Action:RewardNever"));
}

struct RewardCase {
  const char* text;
  int start;
  int expected;
  const char* logLine;  // null: no line
};

// Without a lowercase m the whole text is read as the number: "123" adds 123, while "CoinM50" is
// refused. In "m5m7" only the 7 counts. A sum past the int range stops at its end: INT_MAX - 10
// plus 50 gives INT_MAX. A quantity of zero changes nothing and logs nothing.
TEST_F(HostBridgeTest, CustomRewardReadsTheNumberAfterTheLastLowercaseM) {
  const RewardCase cases[] = {
      {"Coinm50", 0, 50, "自定义:50"},
      {"Coinm", 0, 0, "未添加数量"},
      {"", 0, 0, "未添加数量"},
      {"Coinm0", 10, 10, nullptr},
      {"m5m7", 0, 7, "自定义:7"},
      {"123", 1, 124, "自定义:123"},
      {"Coinm-20", 100, 80, "自定义:-20"},
      {"CoinM50", 0, 0, "CustomReward quantity is not a whole 32-bit number: CoinM50"},
      {"Coinm12.5", 0, 0, "CustomReward quantity is not a whole 32-bit number: 12.5"},
      {"Coinm99999999999", 0, 0, "CustomReward quantity is not a whole 32-bit number: 99999999999"},
      {"Coinm50", INT_MAX - 10, INT_MAX, "自定义:50"},
      {"Coinm-2147483648", INT_MIN + 5, INT_MIN, "自定义:-2147483648"},
  };
  for (const auto& c : cases) {
    // Both stored scores start equal because a single reward is paid into each of them.
    engine_->prefs().setInt("score", c.start);
    engine_->prefs().setInt("QEN_score", c.start);
    log_.clear();
    receiver().CustomReward(c.text);
    EXPECT_EQ(prefs("score"), c.expected) << c.text;
    EXPECT_EQ(prefs("QEN_score"), c.expected) << c.text;
    if (c.logLine) {
      ASSERT_EQ(log_.lines().size(), 1u) << c.text;
      EXPECT_EQ(log_.lines()[0].text, c.logLine);
    } else {
      EXPECT_TRUE(log_.lines().empty()) << c.text;
    }
  }
}

TEST_F(HostBridgeTest, AReceiverInASceneEnteredAgainIsTheDuplicate) {
  // A Ref can be asked whether its object still lives, which a plain reference could not tell
  // after the scene changes.
  Ref<ReciveAndroidMsgUtil> first(&receiver());
  EXPECT_EQ(first->gameObject().scene(), engine_->persistentScene());
  EXPECT_TRUE(engine_->loadScene("Other"));
  frames();
  EXPECT_TRUE(first.alive());
  EXPECT_TRUE(engine_->loadScene("Bridge"));
  // Entering "Bridge" again builds a second receiver; after these frames only the first may be
  // left.
  frames(2);
  EXPECT_TRUE(first.alive());
  EXPECT_EQ(engine_->findAll(typeOf<ReciveAndroidMsgUtil>()).size(), 1u);
  EXPECT_TRUE(HostLayer::deliver("AndroidReceiver", "CustomReward", "m5"));
  frames();
  // 5 and not 10: the reward was paid by one receiver only.
  EXPECT_EQ(prefs("score"), 5);
}

TEST_F(HostBridgeTest, HostLinesAreSplitIntoObjectOperationAndTextOrRefused) {
  struct Case {
    const char* line;
    bool posted;
    int score;  // "score" after the frame that runs what was posted
  };
  // Scores carry over from row to row: 5, then 5 + 3 = 8, and the refused lines leave 8 standing.
  // The second row also shows that the line ending is no part of the number.
  const Case cases[] = {
      {"AndroidReceiver CustomReward Coinm5", true, 5},
      {"AndroidReceiver CustomReward with spaces m3\r\n", true, 8},  // the text keeps its spaces
      {"", false, 8},
      {"NoSpaceAtAll", false, 8},
      {" AndroidReceiver CustomReward m1", false, 8},  // no object name
      {"AndroidReceiver ", false, 8},                  // no operation
      {"AndroidReceiver  m1", false, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(HostLayer::post(c.line), c.posted);
    // An accepted line is only queued by post; its operation runs in a frame, so the score is read
    // after one.
    frames();
    EXPECT_EQ(prefs("score"), c.score);
  }
  // What reaches nobody is named.
  log_.clear();
  // Unlike post, deliver reports whether the call found an object and a fitting operation, so both
  // misses can be told apart by their log lines.
  EXPECT_FALSE(HostLayer::deliver("Nobody", "CustomReward", "m1"));
  EXPECT_TRUE(log_.contains("host call CustomReward: no live object named Nobody"));
  EXPECT_FALSE(HostLayer::deliver("Sender", "CustomReward", "m1"));
  EXPECT_TRUE(
      log_.contains("host call CustomReward: Sender has no operation of that name taking a text"));
  EXPECT_EQ(log_.count(LogLevel::Error), 2);
  EXPECT_EQ(prefs("score"), 8);
}

TEST_F(HostBridgeTest, PipeHostRoundTrip) {
  // A host process that answers every text with a reward and one bad line.
  // The answer may take its time on a busy machine; the wait ends as it comes.
  HostLayer::setBackend(makePipeHost(
      "while read -r line; do echo \"AndroidReceiver CustomReward m7\"; echo \"garbage\"; done",
      std::chrono::seconds(10)));
  SendMsgAndroidUtil::resetStatics();
  sendOpenUI("GameOne");
  // The host's lines take effect only while frames run, so each round sleeps briefly and then
  // steps the engine.
  for (int i = 0; i < 200 && prefs("QEN_score") != 7; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    frames();
  }
  EXPECT_EQ(prefs("QEN_score"), 7);
  // The bad line is written after the reward and may arrive later, so it gets a wait of its own.
  for (int i = 0; i < 100 && !log_.contains("malformed"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    frames();
  }
  EXPECT_TRUE(log_.contains("host process wrote a malformed line: garbage"));
  // With the host running, the runner's wait before a frame lets its answer
  // in: the reward is there in the next frame.
  sendOpenUI("GameOne");
  BackgroundWork::instance().waitForSteps(std::chrono::steady_clock::now() +
                                          std::chrono::seconds(10));
  frames();
  // The second send brings a second reward: 7 + 7 = 14.
  EXPECT_EQ(prefs("QEN_score"), 14);
}

TEST_F(HostBridgeTest, AnOverlongHostLineIsDroppedUpToItsEnd) {
  // 257 reads of 4096 bytes pass the 1 MiB bound exactly where the filler
  // ends, so a reader that dropped only the first part would run the tail
  // as a command. The last line tells when the host is done.
  HostLayer::setBackend(
      makePipeHost("read -r line; head -c 1052672 /dev/zero | tr '\\0' x; echo 'AndroidReceiver "
                   "CustomReward m7';"
                   " echo 'AndroidReceiver CustomReward m1'; exec sleep 1000",
                   std::chrono::seconds(10)));
  SendMsgAndroidUtil::resetStatics();
  sendOpenUI("GameOne");
  // An unset score reads as 0, so the loop ends at the first reward of any size.
  for (int i = 0; i < 500 && prefs("QEN_score") == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    frames();
  }
  // Exactly 1 proves that only the last line ran. The m7 command follows the filler without a line
  // break, so it belongs to the overlong line; had it run, the score would be 7 or 8.
  EXPECT_EQ(prefs("QEN_score"), 1);
  EXPECT_EQ(log_.count(LogLevel::Error), 1);
  EXPECT_TRUE(log_.contains("host process wrote a line of over 1 MiB; dropped"));
  HostLayer::setBackend(nullptr);
}

TEST_F(HostBridgeTest, AHostThatStopsReadingNeverHoldsTheGameUp) {
  // Far more than a pipe holds: the sends go on, the surplus is dropped
  // with one warning.
  HostLayer::setBackend(makePipeHost("exec sleep 1000"));
  SendMsgAndroidUtil::resetStatics();
  // "OpenGameOne" is 11 bytes, so 20000 sends make at least 220000 bytes, against the 65536 a
  // Linux pipe holds by default. A blocking write would hang the test here.
  for (int i = 0; i < 20000; ++i) sendOpenUI("GameOne");
  int stalls = 0;
  for (auto& l : log_.lines())
    stalls += l.text == "host process is not reading; host messages are dropped";
  EXPECT_EQ(stalls, 1);
  HostLayer::setBackend(nullptr);
}

TEST_F(HostBridgeTest, AHostThatIgnoresEndOfInputIsStoppedWithWhatItStarted) {
  // It ignores SIGTERM too, and leaves a child holding its output open: the
  // app must still get away, and nothing of the host may live on.
  std::string pids = test::makeTempDir() + "/pids";
  // The shell writes its own process id and that of its background child, so the test can follow
  // both.
  HostLayer::setBackend(makePipeHost("trap '' TERM; sleep 1000 & echo $$ $! > '" + pids +
                                     "'; while :; do sleep 1; done"));
  SendMsgAndroidUtil::resetStatics();
  sendOpenUI("GameOne");
  std::vector<pid_t> started;
  for (int i = 0; i < 300 && started.size() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The file may be absent or half written at first, so every round reads it afresh until both
    // ids are there.
    started.clear();
    std::ifstream in(pids);
    for (pid_t p; in >> p;) started.push_back(p);
  }
  ASSERT_EQ(started.size(), 2u);
  HostLayer::setBackend(nullptr);
  // A cached host object can outlive its backend, so the statics are dropped too before the
  // processes are expected to end.
  SendMsgAndroidUtil::resetStatics();
  // Gone, or dead and waiting to be reaped by whoever adopted it.
  auto dead = [](pid_t p) {
    // Signal 0 sends nothing and only tests whether the process exists. ESRCH alone means gone;
    // another error, such as a refused permission, would still mean a live process.
    if (kill(p, 0) != 0 && errno == ESRCH) return true;
    std::ifstream stat("/proc/" + std::to_string(p) + "/stat");
    std::string pid, name, state;
    // The state is the third field of the stat line. Reading by words works because neither the
    // shell's nor sleep's name contains a space. If the process vanishes in between, the state
    // stays empty and the next round finds it gone.
    stat >> pid >> name >> state;
    return state == "Z";
  };
  for (pid_t p : started) {
    bool gone = false;
    // Each process gets up to 300 rounds of 10 ms, about 3 s, since its end may be seen a little
    // after the backend is removed.
    for (int i = 0; i < 300 && !gone; ++i) {
      gone = dead(p);
      if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone) << p;
  }
}

}  // namespace
}  // namespace tw::game
