// The Java host: a real JVM, the host class created by name, invoke, and
// the host calling back into a scene object.
#include <gtest/gtest.h>

#include "engine/core/SettingsStore.h"
#include "engine/platform/HostLayer.h"
#include "engine/runtime/Engine.h"
#include "game/host/ReciveAndroidMsgUtil.h"
#include "game/host/SendMsgAndroidUtil.h"
#include "support/EngineFixture.h"

namespace tw::game {
namespace {

class JniHostTest : public test::EngineFixture {};

TEST_F(JniHostTest, HostClassIsCreatedAndCallsBack) {
  auto backend = makeJniHost(TWINFORM_JAVA_CLASSES);
  ASSERT_NE(backend, nullptr);
  EXPECT_EQ(backend->create("com.android.boot.faker.NoSuchClass"), nullptr);
  HostLayer::setBackend(std::move(backend));
  SendMsgAndroidUtil::resetStatics();
  ReciveAndroidMsgUtil::resetStatics();
  std::string dir = writeContent({
      {"scenes/Bridge.json", R"({"objects": [
         {"name": "Sender", "components": [{"type": "SendMsgAndroidUtil"}]},
         {"name": "AndroidReceiver", "components": [{"type": "ReciveAndroidMsgUtil"}]}]})"},
  });
  engine_->setMainContent(std::make_unique<FolderSource>(dir));
  ASSERT_TRUE(engine_->loadSceneNow("Bridge"));
  frames();
  sendOpenUI("GameOne");  // the Java host answers with a quantity reward of 9
  frames(2);
  EXPECT_EQ(engine_->prefs().getInt("QEN_score"), 9);
  EXPECT_EQ(engine_->prefs().getInt("score"), 9);
  EXPECT_TRUE(log_.contains("自定义:9"));
  // UTF-8 texts cross the bridge intact.
  sendOpenUI("Chinese");
  frames(2);
  EXPECT_TRUE(log_.contains("参数异常或未注册Action:奖励"));
  // Characters past U+FFFF (which Java's "UTF" calls would garble) and a
  // byte that is not UTF-8 (sent as U+FFFD) make the round trip too.
  sendOpenUI("Echo飞机🎮x\xffy");
  frames(2);
  EXPECT_TRUE(log_.contains("参数异常或未注册Action:飞机🎮x\xef\xbf\xbdy"))
      << log_.lines().back().text;
  HostLayer::setBackend(nullptr);
  SendMsgAndroidUtil::resetStatics();
}

}  // namespace
}  // namespace tw::game
