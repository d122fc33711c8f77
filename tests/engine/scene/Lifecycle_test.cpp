// Order of component hooks, activation and destruction timing.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/scene/GameObject.h"
#include "support/EngineFixture.h"

namespace tw {
namespace {

std::vector<std::string>* gEvents = nullptr;

class Recorder : public Component {
 public:
  std::string label = "r";
  void onCreate() override { note("create"); }
  void onEnable() override { note("enable"); }
  void onDisable() override { note("disable"); }
  void onStart() override { note("start"); }
  void onUpdate() override { note("update"); }
  void onFixedStep() override { note("fixed"); }
  void onLateUpdate() override { note("late"); }
  void onDestroy() override { note("destroy"); }
  void note(const char* what) {
    if (gEvents) gEvents->push_back(label + ":" + what);
  }
  TW_REFLECT(Recorder, Component) { TW_FIELD(label); }
};

class LifecycleTest : public test::EngineFixture {
 protected:
  LifecycleTest() {
    TW_REGISTER(Recorder);
    gEvents = &events;
  }
  ~LifecycleTest() override { gEvents = nullptr; }

  Recorder* make(const std::string& label, GameObject* parent = nullptr) {
    GameObject* o = engine_->createObject(label, parent ? &parent->transform() : nullptr);
    auto* r = o->addComponent<Recorder>();
    r->label = label;
    return r;
  }
  std::vector<std::string> take() { return std::exchange(events, {}); }

  std::vector<std::string> events;
};

TEST_F(LifecycleTest, HooksRunInFrameOrder) {
  setFrameDt(0.02);
  auto* r = make("a");
  // Created with the default label, before the test renamed it.
  EXPECT_EQ(take(), (std::vector<std::string>{"r:create", "r:enable"}));
  frames();
  EXPECT_EQ(take(), (std::vector<std::string>{"a:start", "a:fixed", "a:update", "a:late"}));
  engine_->destroy(&r->gameObject());
  EXPECT_TRUE(take().empty());
  frames();
  EXPECT_EQ(take(), (std::vector<std::string>{"a:fixed", "a:update", "a:late", "a:disable", "a:destroy"}));
}

TEST_F(LifecycleTest, DisabledComponentStartsInTheFrameAfterItIsEnabled) {
  auto* r = make("a");
  r->setEnabled(false);
  frames(2);
  take();
  r->setEnabled(true);
  EXPECT_EQ(take(), (std::vector<std::string>{"a:enable"}));
  frames();
  auto ev = take();
  ASSERT_FALSE(ev.empty());
  EXPECT_EQ(ev.front(), "a:start");
}

TEST_F(LifecycleTest, DeactivatingAParentDisablesChildrenAndReactivatingEnables) {
  auto* p = make("p");
  auto* c = make("c", &p->gameObject());
  frames();
  take();
  p->gameObject().setActive(false);
  EXPECT_FALSE(c->gameObject().activeInHierarchy());
  EXPECT_TRUE(c->gameObject().activeSelf());
  EXPECT_EQ(take(), (std::vector<std::string>{"p:disable", "c:disable"}));
  frames();
  EXPECT_TRUE(take().empty());
  p->gameObject().setActive(true);
  EXPECT_EQ(take(), (std::vector<std::string>{"p:enable", "c:enable"}));
}

TEST_F(LifecycleTest, DestroyAfterDelayWaitsForTheClock) {
  setFrameDt(0.1);
  auto* r = make("a");
  Ref<GameObject> ref(&r->gameObject());
  frames();
  engine_->destroy(ref.get(), 0.35);
  frames(3);
  EXPECT_TRUE(ref.alive());
  frames();
  EXPECT_FALSE(ref.alive());
}

}  // namespace
}  // namespace tw
