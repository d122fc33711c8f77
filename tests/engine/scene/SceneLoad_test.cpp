// Scene loads at once and asynchronously, survival across loads, and searches.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "engine/runtime/Engine.h"
#include "engine/scene/SceneLoadOperation.h"
#include "support/Probe.h"

namespace tw {
namespace {

using Lines = std::vector<std::string>;
using test::Probe;

// Checks when a scene change takes effect, what survives it and in which order searches walk the
// objects that remain. The helpers build JSON scenes full of Probes, and the fixture writes them
// out and records the name of each scene the engine announces. Tests ask for a load, step frames,
// then compare the active scene, the recorded names and the hook lines from take(). Immediate and
// background loads share one rule: the request changes nothing in the current frame, so frames()
// has to run before the result can be seen.
std::string scene(const std::vector<std::string>& objects) {
  std::string s = R"({"objects": [)";
  for (size_t i = 0; i < objects.size(); ++i) s += (i ? ", " : "") + objects[i];
  return s + "]}";
}
// extra is inserted after the component list inside the same object, so it must begin with a
// comma, as in the child list that l1 gets below.
std::string probeObject(const std::string& name, const std::string& extra = "") {
  return R"({"name": ")" + name + R"(", "components": [{"type": "Probe"}])" + extra + "}";
}

class SceneLoadTest : public test::ProbeFixture {
 protected:
  SceneLoadTest() {
    // build.json gives Menu index 0 and Level index 1. Extra exists as a file but is not listed
    // there. Broken is valid JSON that names an unknown component type, so it fails when the scene
    // is built and not when it is asked for.
    auto dir = writeContent({
        {"build.json", R"({"scenes": ["Menu", "Level"]})"},
        {"scenes/Menu.json", scene({probeObject("m1"), probeObject("m2")})},
        {"scenes/Level.json",
         scene({probeObject("l1", R"(, "children": [)" + probeObject("l1kid") + "]"), probeObject("l2")})},
        {"scenes/Extra.json", scene({probeObject("x")})},
        {"scenes/Broken.json", R"({"objects": [{"name": "b", "components": [{"type": "NoSuchType"}]}]})"},
    });
    engine_->setMainContent(std::make_unique<FolderSource>(dir));
    engine_->addSceneListener([this](const Scene& s) { activations.push_back(s.name()); });
  }
  // An empty string stands for no active scene, which is the state before the first load.
  std::string active() const { return engine_->activeScene() ? engine_->activeScene()->name() : ""; }

  std::vector<std::string> activations;
};

TEST_F(SceneLoadTest, ALoadTakesEffectAtTheStartOfTheNextFrame) {
  ASSERT_TRUE(engine_->loadScene("Menu"));
  EXPECT_EQ(active(), "");
  frames();
  EXPECT_EQ(active(), "Menu");
  take();
  auto* m1 = engine_->findByName("m1")->getComponent<Probe>();
  m1->onUpdateDo = [this](Probe& self) {
    self.onUpdateDo = nullptr;
    EXPECT_TRUE(engine_->loadScene(1));
    EXPECT_EQ(active(), "Menu");
  };
  frames();
  EXPECT_EQ(active(), "Menu");
  EXPECT_NE(engine_->findByName("m2"), nullptr);
  // Drops the lines of Menu's last frame, so the next log holds the change of scene and Level's
  // first frame alone.
  take();
  frames();
  EXPECT_EQ(active(), "Level");
  EXPECT_EQ(engine_->activeScene()->buildIndex(), 1);
  // The old roots go in reverse order, m2 before m1, each with disable and then destroy. The new
  // objects follow in hierarchy order, a child right after its parent.
  Lines l = take();
  // Old objects go first, then every created and enabled hook, then every start, then the frame.
  Lines expected = {"m2:disable", "m2:destroy", "m1:disable", "m1:destroy", "l1:create", "l1:enable",
                    "l1kid:create", "l1kid:enable", "l2:create", "l2:enable", "l1:start", "l1kid:start",
                    "l2:start", "l1:fixed", "l1kid:fixed", "l2:fixed", "l1:update", "l1kid:update",
                    "l2:update", "l1:late", "l1kid:late", "l2:late"};
  EXPECT_EQ(l, expected);
  EXPECT_EQ(activations, (Lines{"Menu", "Level"}));
}

TEST_F(SceneLoadTest, ALoadAskedDuringAFramesInputAlsoWaitsForTheNextFrame) {
  // A tap, a host call or a runner command asks in the frame's input phase:
  // the old scene still has its whole frame.
  ASSERT_TRUE(engine_->loadScene("Menu"));
  frames();
  take();
  auto inputFrame = [&](const std::function<void()>& input) {
    // Runs a frame by hand to pass an input callback. The time is computed from the fixture's
    // frame number and that number is advanced afterwards, so later frames() calls continue on the
    // same clock.
    engine_->runFrame(static_cast<double>(frame_) * dt_, dt_, input);
    ++frame_;
  };
  inputFrame([&] { EXPECT_TRUE(engine_->loadScene("Level")); });
  EXPECT_EQ(active(), "Menu");
  Lines l = take();
  // The old scene was still updated in the frame in which the load was asked for.
  EXPECT_NE(std::find(l.begin(), l.end(), "m1:update"), l.end());
  frames();
  EXPECT_EQ(active(), "Level");
  // The same for a load in the background: its first step is the next frame's.
  std::shared_ptr<SceneLoadOperation> op;
  inputFrame([&] { op = engine_->loadSceneAsync("Menu"); });
  ASSERT_TRUE(op);
  // The operation exists but has not moved: the frame that asked for it takes no step.
  EXPECT_FLOAT_EQ(op->progress(), 0.0f);
  frames();
  EXPECT_FLOAT_EQ(op->progress(), SceneLoadOperation::kStepPerFrame);
}

TEST_F(SceneLoadTest, TheLoadingSceneIsActiveBeforeItsCreatedHooks) {
  std::vector<std::string> seen;
  Probe::everyCreate() = [&](Probe&) { seen.push_back(active()); };
  engine_->loadScene("Menu");
  frames();
  engine_->loadScene("Extra");
  frames();
  // Menu has two Probes and Extra one. A create hook that ran before the switch would have
  // recorded the previous name.
  EXPECT_EQ(seen, (Lines{"Menu", "Menu", "Extra"}));
  EXPECT_EQ(engine_->activeScene()->buildIndex(), -1) << "not in the build list";
}

TEST_F(SceneLoadTest, UnknownNamesAndIndicesLogOneErrorAndChangeNothing) {
  engine_->loadScene("Menu");
  frames();
  struct Case {
    const char* what;
    std::function<bool(Engine&)> load;
  };
  const Case cases[] = {
      {"name", [](Engine& e) { return e.loadScene("Nowhere"); }},
      {"index", [](Engine& e) { return e.loadScene(7); }},
      {"negative index", [](Engine& e) { return e.loadScene(-1); }},
      {"async name", [](Engine& e) { return e.loadSceneAsync("Nowhere") != nullptr; }},
      {"async index", [](Engine& e) { return e.loadSceneAsync(2) != nullptr; }},
      {"unsafe name", [](Engine& e) { return e.loadScene("../Menu"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log_.clear();
    EXPECT_FALSE(c.load(*engine_));
    // Gives a load that was queued by mistake time to show itself before the checks below.
    frames(3);
    EXPECT_EQ(log_.count(LogLevel::Error), 1);
    EXPECT_EQ(active(), "Menu");
    EXPECT_NE(engine_->findByName("m1"), nullptr);
  }
}

TEST_F(SceneLoadTest, ABrokenSceneFileLeavesTheSceneThatWasRunning) {
  engine_->loadScene("Menu");
  frames();
  auto* m1 = engine_->findByName("m1")->getComponent<Probe>();
  log_.clear();
  EXPECT_TRUE(engine_->loadScene("Broken"));  // exists; fails when it is read
  int updates = m1->counter;
  // Counts the updates of the running scene. Plus 2 after two frames shows that the failed load
  // did not cost Menu a frame.
  m1->onUpdateDo = [](Probe& self) { ++self.counter; };
  frames(2);
  EXPECT_EQ(log_.count(LogLevel::Error), 1);
  EXPECT_TRUE(log_.contains("Broken.json"));
  EXPECT_EQ(active(), "Menu");
  EXPECT_EQ(m1->counter, updates + 2);
  // The listener is not told about a scene that failed to load.
  EXPECT_EQ(activations, (Lines{"Menu"}));
}

TEST_F(SceneLoadTest, AsyncLoadReportsProgressThenReplacesTheFrameAfterItIsDone) {
  engine_->loadScene("Menu");
  frames();
  auto op = engine_->loadSceneAsync("Level");
  ASSERT_NE(op, nullptr);
  EXPECT_EQ(op->progress(), 0.0f);
  EXPECT_FALSE(op->isDone());
  std::vector<float> progress;
  std::vector<std::string> scenes;
  bool doneSeen = false;
  int framesAfterDone = -1;
  // The cap of 20 keeps a load that never finishes from hanging the test. Otherwise the loop ends
  // two frames after done, late enough to see the replacement.
  for (int i = 0; i < 20 && framesAfterDone < 2; ++i) {
    frames();
    // Progress and scene are recorded once per frame, so the same index in both lists means the
    // same frame.
    progress.push_back(op->progress());
    scenes.push_back(active());
    // Stands before the done check, so the frame that reports done counts as 0 and the next one as
    // 1.
    if (doneSeen) ++framesAfterDone;
    if (op->isDone() && !doneSeen) {
      doneSeen = true;
      framesAfterDone = 0;
      EXPECT_EQ(active(), "Menu") << "done, not yet replaced";
    }
  }
  ASSERT_TRUE(doneSeen);
  for (size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i], progress[i - 1]);
  EXPECT_EQ(progress.back(), 1.0f);
  // Menu until the frame after done, then Level.
  size_t firstLevel = std::find(scenes.begin(), scenes.end(), "Level") - scenes.begin();
  size_t doneAt = std::find(progress.begin(), progress.end(), 1.0f) - progress.begin();
  EXPECT_EQ(firstLevel, doneAt + 1);
  EXPECT_EQ(activations, (Lines{"Menu", "Level"}));
}

TEST_F(SceneLoadTest, ARoutineAwaitingAnAsyncLoadResumesOnceTheNewSceneIsThere) {
  engine_->loadScene("Menu");
  frames();
  GameObject* loader = engine_->createObject("loader");
  // Without this the loader would be destroyed together with Menu, and its routine would end
  // before it could resume.
  engine_->keepAcrossLoads(loader);
  auto* p = loader->addComponent<Probe>();
  std::string sceneAfter;
  // The closure captures by reference and has to outlive the routine, which it does as a local of
  // the test. The operation is held inside the coroutine, so the pointer handed to the wait stays
  // valid while it is suspended.
  auto r = [&]() -> Routine {
    auto op = engine_->loadSceneAsync("Extra");
    co_await WaitUntilDone{op.get()};
    sceneAfter = active();
  };
  p->startRoutine(r());
  frames(10);
  EXPECT_EQ(sceneAfter, "Extra");
}

TEST_F(SceneLoadTest, SurvivorsStayAndEverythingElseGoesWithItsCallsAndRoutines) {
  auto dir = writeContent({{"scenes/Keep.json",
                            scene({probeObject("keeper", R"(, "dontDestroyOnLoad": true, "children": [)" +
                                                             probeObject("keeperKid") + "]"),
                                   probeObject("plain")})}});
  (void)dir;
  // No new source is set: the file written above is found by the one the fixture installed.
  engine_->loadScene("Keep");
  frames();
  GameObject* kept = engine_->findByName("keeper");
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(kept->scene()->isPersistent());
  GameObject* byCall = engine_->createObject("byCall");
  auto* byCallProbe = byCall->addComponent<Probe>();
  // The second way to survive: by call, where keeper has the flag in its file.
  engine_->keepAcrossLoads(byCall);
  auto* plain = engine_->findByName("plain")->getComponent<Probe>();
  // Gives plain a repeating call and an endless routine, both of which have to end with it. byCall
  // gets the same kind of repeating call, which has to go on.
  plain->callRepeating("Tick", 0.02, 0.02);
  int plainRoutine = 0;
  auto forever = [](int* n) -> Routine {
    for (;;) {
      ++*n;
      co_await NextFrame{};
    }
  };
  plain->startRoutine(forever(&plainRoutine));
  byCallProbe->callRepeating("Tick", 0.02, 0.02);
  Ref<Probe> rPlain(plain);
  size_t routinesBefore = engine_->routines().count();
  engine_->loadScene("Menu");
  frames();
  EXPECT_FALSE(rPlain.alive());
  // Exactly one fewer: plain's routine went with its object, and nothing else was stopped or
  // started.
  EXPECT_EQ(engine_->routines().count(), routinesBefore - 1);
  EXPECT_NE(engine_->findByPath("keeper/keeperKid"), nullptr);
  EXPECT_NE(engine_->findByName("byCall"), nullptr);
  take();
  int before = byCallProbe->counter;
  frames(3);
  // The repeating call brings one Tick per frame here, so three frames add 3. The load neither
  // lost nor doubled it.
  EXPECT_EQ(byCallProbe->counter, before + 3);
  Lines l = take();
  EXPECT_EQ(std::count(l.begin(), l.end(), "plain:Tick"), 0);
  // Survivors keep their scene through further loads and are found after the loaded scene's objects.
  engine_->loadScene("Level");
  frames();
  EXPECT_EQ(engine_->findFirst<Probe>()->gameObject().name(), "l1");
  auto all = engine_->findAll(typeOf<Probe>());
  std::vector<std::string> names;
  for (auto* c : all) names.push_back(c->gameObject().name());
  // The loaded scene comes first in hierarchy order, then the persistent scene, where keeper and
  // its child precede byCall.
  EXPECT_EQ(names, (Lines{"l1", "l1kid", "l2", "keeper", "keeperKid", "byCall"}));
}

TEST_F(SceneLoadTest, AnObjectMovedUnderASurvivorSurvivesWithIt) {
  engine_->loadScene("Menu");
  frames();
  GameObject* keeper = engine_->createObject("keeper");
  engine_->keepAcrossLoads(keeper);
  GameObject* m1 = engine_->findByName("m1");
  // Moving an object under a parent in another scene moves it into that scene and takes it off the
  // old scene's list of roots.
  m1->transform().setParent(&keeper->transform());
  EXPECT_EQ(m1->scene(), keeper->scene());
  EXPECT_EQ(engine_->activeScene()->roots().size(), 1u) << "m2 only";
  engine_->loadScene("Extra");
  frames();
  EXPECT_EQ(engine_->findByPath("keeper/m1"), m1);
  EXPECT_EQ(engine_->findByName("m2"), nullptr);
  // Detached, it is a root of the scene it is in: the persistent one.
  m1->transform().detachFromParent();
  EXPECT_TRUE(m1->scene()->isPersistent());
  engine_->loadScene("Menu");
  frames();
  // Searches reach the loaded scene's own m1 first, the survivor after it.
  EXPECT_NE(engine_->findByPath("m1"), m1);
  // The name now leads to the new m1, so the survivor is looked up by pointer among the persistent
  // roots.
  auto& kept = engine_->persistentScene()->roots();
  EXPECT_NE(std::find(kept.begin(), kept.end(), m1), kept.end());
  EXPECT_EQ(engine_->findAllWithTag("Untagged").size(), 4u);  // m1, m2, keeper, m1
}

TEST_F(SceneLoadTest, FindFirstWalksInHierarchyOrderAndSkipsInactiveAndMarked) {
  engine_->loadScene("Level");
  frames();
  EXPECT_EQ(engine_->findFirst<Probe>()->gameObject().name(), "l1");
  GameObject* l1 = engine_->findByName("l1");
  // This also takes l1kid out of the hierarchy, so l2 is the first active Probe left.
  l1->setActive(false);
  EXPECT_EQ(engine_->findFirst<Probe>()->gameObject().name(), "l2");
  // Passing true includes inactive objects, and l1 is first in order again.
  EXPECT_EQ(engine_->findFirst<Probe>(true)->gameObject().name(), "l1");
  EXPECT_EQ(engine_->findByName("l1"), nullptr) << "searches by name see active objects only";
  // Reordering the roots reorders the search.
  l1->setActive(true);
  engine_->findByName("l2")->transform().setSiblingIndex(0);
  EXPECT_EQ(engine_->findFirst<Probe>()->gameObject().name(), "l2");
  // No frame runs before the next search: an object marked for destruction is skipped at once,
  // although it still exists until the frame ends.
  engine_->destroy(engine_->findByName("l2"));
  EXPECT_EQ(engine_->findFirst<Probe>()->gameObject().name(), "l1");
  EXPECT_EQ(engine_->findByPath("l1/l1kid")->name(), "l1kid");
  // A path has to match to its last part. The existing l1 is not returned as a partial result.
  EXPECT_EQ(engine_->findByPath("l1/nope"), nullptr);
}

}  // namespace
}  // namespace tw
