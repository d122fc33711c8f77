// Order of component hooks, activation and destruction timing.
#include <gtest/gtest.h>

#include "engine/runtime/Engine.h"
#include "engine/scene/GameObject.h"
#include "support/EngineFixture.h"
#include "support/Probe.h"

namespace tw {
namespace {

// Steps a test engine frame by frame and checks the exact sequence in which component hooks
// arrive. Recorder appends "label:hook" lines through gEvents, which the LifecycleTest fixture
// points at its own vector; the later tests get the same kind of lines from test::Probe. A test
// acts, calls frames() to advance, then take() to drain the log and compare it. Because take()
// empties the log, an expected list covers just what happened since the previous take(), and a
// bare take() throws away setup noise. The ActivityTest cases change activity from inside a hook,
// while the engine is still walking the hierarchy.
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
  // The null check matters at teardown. The fixture's destructor clears gEvents before the base
  // fixture is destroyed, so a hook called during that later teardown writes nothing instead of
  // reaching a vector that is already gone.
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

  // The object gets the label as its name and hangs under parent, or becomes a root when parent is
  // null. It is active from the start, so addComponent has run the create and enable hooks by the
  // time it returns.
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
  // Destruction is deferred. No hook runs inside the call, the object still gets its whole next
  // frame, and disable followed by destroy come at the end of that frame.
  engine_->destroy(&r->gameObject());
  EXPECT_TRUE(take().empty());
  frames();
  EXPECT_EQ(take(), (std::vector<std::string>{"a:fixed", "a:update", "a:late", "a:disable", "a:destroy"}));
}

TEST_F(LifecycleTest, DisabledComponentStartsInTheFrameAfterItIsEnabled) {
  auto* r = make("a");
  // Disabled before its first frame, so start has not run yet. The two frames below pass without
  // using it up.
  r->setEnabled(false);
  frames(2);
  take();
  r->setEnabled(true);
  EXPECT_EQ(take(), (std::vector<std::string>{"a:enable"}));
  frames();
  // Only the first line is compared: the point is that start comes before the frame's other hooks,
  // whatever those are.
  auto ev = take();
  ASSERT_FALSE(ev.empty());
  EXPECT_EQ(ev.front(), "a:start");
}

TEST_F(LifecycleTest, DeactivatingAParentDisablesChildrenAndReactivatingEnables) {
  auto* p = make("p");
  auto* c = make("c", &p->gameObject());
  frames();
  take();
  // The disable hooks run inside the call, parent before child. The child keeps its own active
  // flag; just its state in the hierarchy changes, which is why activeSelf() stays true below.
  p->gameObject().setActive(false);
  EXPECT_FALSE(c->gameObject().activeInHierarchy());
  EXPECT_TRUE(c->gameObject().activeSelf());
  EXPECT_EQ(take(), (std::vector<std::string>{"p:disable", "c:disable"}));
  frames();
  EXPECT_TRUE(take().empty());
  // Reactivating calls enable again but not create, since both components already exist.
  p->gameObject().setActive(true);
  EXPECT_EQ(take(), (std::vector<std::string>{"p:enable", "c:enable"}));
}

TEST_F(LifecycleTest, DestroyAfterDelayWaitsForTheClock) {
  setFrameDt(0.1);
  auto* r = make("a");
  Ref<GameObject> ref(&r->gameObject());
  frames();
  // With frames of 0.1 the clock has moved 0.3 after three frames, short of 0.35, and 0.4 after
  // the fourth, when the object goes. The Ref can be asked about the object after its destruction,
  // which a plain pointer could not.
  engine_->destroy(ref.get(), 0.35);
  frames(3);
  EXPECT_TRUE(ref.alive());
  frames();
  EXPECT_FALSE(ref.alive());
}

// ---- with the probe ---------------------------------------------------------

using Lines = std::vector<std::string>;

class HookOrderTest : public test::ProbeFixture {};

// The frame is walked phase by phase, not object by object: both components finish one phase
// before either enters the next.
TEST_F(HookOrderTest, EveryStartRunsBeforeAnyPerFrameHook) {
  probe("a");
  probe("b");
  take();
  frames();
  EXPECT_EQ(take(), (Lines{"a:start", "b:start", "a:fixed", "b:fixed", "a:update", "b:update", "a:late",
                           "b:late"}));
}

TEST_F(HookOrderTest, AComponentMadeDuringAFrameFirstUpdatesInTheNextFrame) {
  // Made from each phase of the frame in turn.
  struct Case {
    const char* phase;
    // A plain function pointer is enough because the lambdas below capture nothing. They store the
    // action in the hook that belongs to the phase.
    void (*arm)(test::Probe&, std::function<void()>);
  };
  const Case cases[] = {
      {"start", [](test::Probe& p, std::function<void()> f) { p.onStartDo = [f](test::Probe&) { f(); }; }},
      {"fixed", [](test::Probe& p, std::function<void()> f) { p.onFixedDo = [f](test::Probe&) { f(); }; }},
      {"update", [](test::Probe& p, std::function<void()> f) { p.onUpdateDo = [f](test::Probe&) { f(); }; }},
      {"late", [](test::Probe& p, std::function<void()> f) { p.onLateDo = [f](test::Probe&) { f(); }; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phase);
    auto* maker = probe(std::string("maker-") + c.phase);
    bool made = false;
    // The hook stays armed for later frames, so the flag keeps it from making a second "new". The
    // closure refers to locals of this loop round, so the maker has to be destroyed before the
    // round ends.
    c.arm(*maker, [&] {
      if (made) return;
      made = true;
      probe("new");
    });
    take();
    // Silences the per-frame lines, so that one expected list fits all four phases; start, create
    // and enable are still noted. It is switched back on for the next frame, where "new:update" is
    // looked for.
    test::Probe::noteFrames() = false;
    frames();
    test::Probe::noteFrames() = true;
    // Created and enabled at once, inside the call; nothing per frame yet.
    EXPECT_EQ(take(), (Lines{maker->gameObject().name() + ":start", "new:create", "new:enable"}));
    frames();
    Lines next = take();
    // rfind with position 0 tests for a prefix. The first line from the new object has to be its
    // start.
    auto first = std::find_if(next.begin(), next.end(), [](auto& l) { return l.rfind("new:", 0) == 0; });
    ASSERT_NE(first, next.end());
    EXPECT_EQ(*first, "new:start");
    EXPECT_NE(std::find(next.begin(), next.end(), "new:update"), next.end());
    engine_->destroy(&maker->gameObject());
    // Removing "new" in each round keeps the name unique, so the lookup in the next round cannot
    // find an older one.
    engine_->destroy(engine_->findByName("new"));
    frames();
    take();
  }
}

TEST_F(HookOrderTest, DisabledComponentsGetNoPerFrameHooksButDoGetCallsByName) {
  auto* p = probe("a");
  p->setEnabled(false);
  take();
  // The call by name arrives once although the component is disabled, and three frames bring no
  // repeat.
  p->callLater("Tick", 0.01);
  frames(3);
  EXPECT_EQ(take(), (Lines{"a:Tick"}));
  EXPECT_TRUE(p->callOperation("Tick"));
  OpArg five;
  five.type = ArgType::Int;
  five.i = 5;
  EXPECT_TRUE(p->callOperation("Add", five));
  // Two Ticks so far, one delayed and one direct, count 1 each, and Add brings 5: 1 + 1 + 5 = 7.
  // Add itself leaves no line in the log.
  EXPECT_EQ(p->counter, 7);
  EXPECT_EQ(take(), (Lines{"a:Tick"}));
  // Also when the object itself is inactive.
  p->gameObject().setActive(false);
  p->callLater("Tick", 0);
  frames(2);
  EXPECT_EQ(take(), (Lines{"a:Tick"}));
}

TEST_F(HookOrderTest, AnOperationCalledWithTheWrongArgumentLogsAndDoesNothing) {
  auto* p = probe("a");
  log_.clear();
  OpArg text;
  text.type = ArgType::String;
  text.s = "x";
  EXPECT_FALSE(p->callOperation("Add", text));
  EXPECT_FALSE(p->callOperation("Nope"));
  EXPECT_EQ(p->counter, 0);
  // One error for the argument of the wrong type and one for the unknown name.
  EXPECT_EQ(log_.count(LogLevel::Error), 2);
}

TEST_F(HookOrderTest, AnInactiveObjectsComponentsAreCreatedWhenItIsFirstActive) {
  GameObject* o = engine_->createObject("o");
  o->setActive(false);
  // Adding to an inactive object runs no hook. Create waits for the first activation and is not
  // repeated by the second one below.
  o->addComponent<test::Probe>();
  frames();
  EXPECT_TRUE(take().empty());
  o->setActive(true);
  EXPECT_EQ(take(), (Lines{"o:create", "o:enable"}));
  o->setActive(false);
  o->setActive(true);
  EXPECT_EQ(take(), (Lines{"o:disable", "o:enable"}));
}

// Hooks that change the object's activity in the middle of the walk.
class ActivityTest : public test::ProbeFixture {};

TEST_F(ActivityTest, AnEnableHookThatDeactivatesItsObjectStopsTheWalk) {
  GameObject* o = engine_->createObject("o");
  o->setActive(false);
  auto* first = o->addComponent<test::Probe>();
  auto* second = o->addComponent<test::Probe>();
  test::Probe* child = probe("child", o);
  // Runs in the middle of the activation walk. The walk must notice that the object went inactive
  // and stop, so the second component and the child are not even created.
  first->onEnableDo = [](test::Probe& p) { p.gameObject().setActive(false); };
  o->setActive(true);
  EXPECT_FALSE(o->activeInHierarchy());
  EXPECT_FALSE(child->gameObject().activeInHierarchy());
  EXPECT_FALSE(second->isActiveAndEnabled());
  EXPECT_EQ(take(), (Lines{"o:create", "o:enable", "o:disable"}));
  first->onEnableDo = nullptr;
  o->setActive(true);
  // The first line belongs to the first component, which was created in the earlier attempt. The
  // second component and the child are reached for the first time and get create as well.
  EXPECT_EQ(take(), (Lines{"o:enable", "o:create", "o:enable", "child:create", "child:enable"}));
  EXPECT_TRUE(second->isActiveAndEnabled());
  EXPECT_TRUE(child->isActiveAndEnabled());
}

TEST_F(ActivityTest, ADisableHookThatReactivatesItsObjectLeavesEverythingLive) {
  auto* a = probe("o");
  GameObject* o = &a->gameObject();
  auto* b = o->addComponent<test::Probe>();
  test::Probe* child = probe("child", o);
  frames();
  // A routine started again by the enable hook survives; the old one stops.
  int oldTicks = 0, newTicks = 0;
  // The loop has no end of its own, so a count that stands still shows that the engine stopped the
  // routine. The count is a parameter because a coroutine keeps its own copy of its parameters.
  auto counter = [](int* n) -> Routine {
    for (;;) {
      ++*n;
      co_await NextFrame{};
    }
  };
  a->startRoutine(counter(&oldTicks));
  a->onDisableDo = [&](test::Probe& p) {
    p.onDisableDo = nullptr;
    p.gameObject().setActive(true);
  };
  a->onEnableDo = [&](test::Probe& p) {
    p.onEnableDo = nullptr;
    p.startRoutine(counter(&newTicks));
  };
  take();
  // The disable hook reactivates the object before this call returns. Both expected lines come
  // from the first component: the outer walk ends there, so the second component and the child see
  // neither a disable nor an enable.
  o->setActive(false);
  EXPECT_TRUE(o->activeSelf());
  EXPECT_TRUE(o->activeInHierarchy());
  EXPECT_TRUE(a->isActiveAndEnabled());
  EXPECT_TRUE(b->isActiveAndEnabled());
  EXPECT_TRUE(child->isActiveAndEnabled());
  EXPECT_EQ(take(), (Lines{"o:disable", "o:enable"}));
  int oldBefore = oldTicks, newBefore = newTicks;
  frames(3);
  EXPECT_EQ(oldTicks, oldBefore);
  EXPECT_EQ(newTicks, newBefore + 3);
}

TEST_F(ActivityTest, AChildThatDeactivatesItsParentStopsTheOtherChildren) {
  GameObject* p = engine_->createObject("p");
  p->setActive(false);
  test::Probe* c1 = probe("c1", p);
  test::Probe* c2 = probe("c2", p);
  // The parent goes inactive while its children are being activated. c1 is disabled again at once,
  // and c2 is never created.
  c1->onEnableDo = [p](test::Probe&) { p->setActive(false); };
  p->setActive(true);
  EXPECT_FALSE(p->activeInHierarchy());
  EXPECT_FALSE(c2->gameObject().activeInHierarchy());
  EXPECT_EQ(take(), (Lines{"c1:create", "c1:enable", "c1:disable"}));
}

TEST_F(ActivityTest, AChildMovedAwayByAHookIsNotSkipped) {
  // c1's enable hook moves c1 to another parent; c2 slides into its slot.
  GameObject* p = engine_->createObject("p");
  GameObject* elsewhere = engine_->createObject("elsewhere");
  p->setActive(false);
  test::Probe* c1 = probe("c1", p);
  test::Probe* c2 = probe("c2", p);
  test::Probe* c3 = probe("c3", p);
  // The move shortens the list being walked from c1, c2, c3 to c2, c3. A walk that simply went on
  // to slot 1 would reach c3 and miss c2.
  c1->onEnableDo = [elsewhere](test::Probe& c) { c.transform().setParent(&elsewhere->transform()); };
  p->setActive(true);
  for (test::Probe* c : {c1, c2, c3}) EXPECT_TRUE(c->isActiveAndEnabled()) << c->gameObject().name();
  // Shows that c1 now follows its new parent, while c2 stays with the old one.
  elsewhere->setActive(false);
  EXPECT_FALSE(c1->isActiveAndEnabled());
  EXPECT_TRUE(c2->isActiveAndEnabled());
}

TEST_F(ActivityTest, StartingARoutineOnAnInactiveObjectLogsAndRunsNothing) {
  auto* p = probe("o");
  p->gameObject().setActive(false);
  log_.clear();
  int runs = 0;
  auto r = [](int* n) -> Routine {
    ++*n;
    co_return;
  };
  // A refused routine gives a handle that tests false, and its body does not run at all, not even
  // up to a first wait.
  EXPECT_FALSE(p->startRoutine(r(&runs)));
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(log_.count(LogLevel::Error), 1);
  // A disabled component on an active object may run routines.
  p->gameObject().setActive(true);
  p->setEnabled(false);
  p->startRoutine(r(&runs));
  // No frame has passed: startRoutine itself runs the body up to its first wait, or here to its
  // end.
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace tw
