// When destruction takes effect, what runs, and what references read after.
#include <gtest/gtest.h>

#include "engine/runtime/Engine.h"
#include "support/Probe.h"

namespace tw {
namespace {

using Lines = std::vector<std::string>;
using test::Probe;

class DestructionTest : public test::ProbeFixture {};

TEST_F(DestructionTest, TakesEffectAtTheEndOfTheFrameAfterTheLateHooks) {
  auto* a = probe("a");
  auto* b = probe("b");
  frames();
  // Discards what the setup frame recorded, so the comparison below covers exactly one frame.
  take();
  // Asked for in a's update: b still gets this frame's update and late hook.
  a->onUpdateDo = [&](Probe& self) {
    self.onUpdateDo = nullptr;
    engine_->destroy(&b->gameObject());
  };
  // Taken before the frame runs, because b itself must not be touched once the frame has ended;
  // only the reference can still be asked.
  Ref<GameObject> rb(&b->gameObject());
  frames();
  // Each phase runs over both objects before the next begins, and b's disable and destroy come
  // after the last late hook.
  EXPECT_EQ(take(), (Lines{"a:fixed", "b:fixed", "a:update", "b:update", "a:late", "b:late", "b:disable",
                           "b:destroy"}));
  EXPECT_FALSE(rb.alive());
}

TEST_F(DestructionTest, MarkedAtOnceButStillPresentUntilTheEnd) {
  auto* a = probe("a");
  probe("kid", &a->gameObject());
  frames();
  // Called between frames, so the checks below see the state after the mark and before any
  // removal. The mark reaches the child at once, and a lookup by path still finds marked objects
  // while findFirst skips them.
  engine_->destroy(&a->gameObject());
  EXPECT_TRUE(a->gameObject().destroyMarked());
  EXPECT_TRUE(a->gameObject().transform().child(0)->gameObject().destroyMarked());
  EXPECT_EQ(engine_->findFirst<Probe>(), nullptr) << "marked objects are not found";
  EXPECT_NE(engine_->findByPath("a/kid"), nullptr);
}

struct DelayCase {
  double dt;
  double delay;
  int framesAlive;  // frames that end with the object still there (the asking frame is the first)
};

class DestroyAfterDelay : public test::ProbeFixture, public ::testing::WithParamInterface<DelayCase> {};

// The delay counts from the clock of the asking frame. With steps of 0.1 and a delay of 0.35 the
// object outlives the frames at 0, 0.1, 0.2 and 0.3 and goes at 0.4, which makes 4.
TEST_P(DestroyAfterDelay, GoesAtTheEndOfTheFirstFrameWhoseClockHasReachedIt) {
  const DelayCase c = GetParam();
  setFrameDt(c.dt);
  auto* p = probe("p");
  frames();
  Ref<GameObject> ref(&p->gameObject());
  p->onUpdateDo = [&](Probe& self) {
    self.onUpdateDo = nullptr;
    engine_->destroy(&self.gameObject(), c.delay);
  };
  int alive = 0;
  // The loop stops after 50 frames, so the 1.0 s case, still alive at 0.98 s, counts all of them.
  for (int i = 0; i < 50 && ref.alive(); ++i) {
    frames();
    if (ref.alive()) ++alive;
  }
  EXPECT_EQ(alive, c.framesAlive);
}

// A negative delay acts like zero. In the last case the capped clock reads 0, 0.33, 0.67, so two
// frames end with the object alive; uncapped, 0.5 would already pass 0.4 and leave one.
INSTANTIATE_TEST_SUITE_P(Delays, DestroyAfterDelay,
                         ::testing::Values(DelayCase{0.02, 0, 0}, DelayCase{0.02, -1, 0},
                                           DelayCase{0.02, 0.02, 1}, DelayCase{0.02, 0.0199999996, 1},
                                           DelayCase{0.1, 0.35, 4}, DelayCase{0.1, 0.3, 3},
                                           DelayCase{0.02, 1.0, 50},
                                           // Frame time is capped at 1/3 s.
                                           DelayCase{0.5, 0.4, 2}));

TEST_F(DestructionTest, DelayedDestructionDoesNotAdvanceAtTimeScaleZero) {
  auto* p = probe("p");
  frames();
  Ref<GameObject> ref(&p->gameObject());
  engine_->destroy(&p->gameObject(), 0.05);
  // The delay runs on scaled time: the clock stands still for these twenty frames, and the wait
  // resumes when the scale is restored.
  engine_->time().setTimeScale(0);
  frames(20);
  EXPECT_TRUE(ref.alive());
  engine_->time().setTimeScale(1);
  frames(3);
  EXPECT_FALSE(ref.alive());
}

TEST_F(DestructionTest, ChildrenAndComponentsAreDisabledThenDestroyed) {
  auto* p = probe("p");
  p->gameObject().addComponent<Probe>();
  auto* c = probe("c", &p->gameObject());
  probe("g", &c->gameObject());
  GameObject* off = engine_->createObject("off", &p->transform());
  off->setActive(false);
  off->addComponent<Probe>();  // never created: no hooks at all
  frames();
  take();
  // Leaves out the fixed, update and late lines, so only the disable and destroy hooks are
  // compared.
  test::Probe::noteFrames() = false;
  engine_->destroy(&p->gameObject());
  frames();
  // The whole tree is disabled before anything in it is destroyed, parents ahead of children in
  // both passes. p appears twice because it carries two probes.
  EXPECT_EQ(take(), (Lines{"p:disable", "p:disable", "c:disable", "g:disable", "p:destroy", "p:destroy",
                           "c:destroy", "g:destroy"}));
}

TEST_F(DestructionTest, DestroyingOneComponentLeavesTheRest) {
  auto* a = probe("o");
  auto* b = a->gameObject().addComponent<Probe>();
  b->label = "b";
  frames();
  take();
  Ref<Probe> ra(a), rb(b);
  // Passing a component instead of its object removes that component alone, with the same wait
  // until the end of the frame.
  engine_->destroy(a);
  EXPECT_TRUE(ra.alive()) << "until the end of the frame";
  frames();
  EXPECT_FALSE(ra.alive());
  EXPECT_TRUE(rb.alive());
  EXPECT_EQ(b->gameObject().getComponents<Probe>(), std::vector<Probe*>{b});
}

TEST_F(DestructionTest, ReferencesReadMissingAfterwards) {
  auto* holder = probe("holder");
  auto* p = probe("p");
  GameObject* kid = engine_->createObject("kid", &p->gameObject().transform());
  holder->target = &p->gameObject();
  holder->peer = p;
  // kid is never destroyed directly; its entry must read missing because it goes with its parent
  // p, while the holder's own entry stays alive.
  holder->list = {kid, &holder->gameObject()};
  static Ref<Probe> cached;  // a static cache, as singletons hold
  cached = p;
  engine_->destroy(&p->gameObject());
  frames();
  EXPECT_FALSE(holder->target);
  EXPECT_EQ(holder->target.get(), nullptr);
  EXPECT_FALSE(holder->peer.alive());
  EXPECT_FALSE(holder->list[0].alive());
  EXPECT_TRUE(holder->list[1].alive());
  EXPECT_FALSE(cached);
  // New objects reuse storage; old references must not see them.
  for (int i = 0; i < 50; ++i) probe("filler" + std::to_string(i));
  EXPECT_FALSE(holder->target);
  EXPECT_FALSE(cached);
  // The static outlives this test's fixture, so it is emptied before the engine goes.
  cached.reset();
}

TEST_F(DestructionTest, CallingThroughAMissingReferenceLogsOneErrorAndGoesOn) {
  auto* p = probe("p");
  Ref<Probe> ref(p);
  engine_->destroy(&p->gameObject());
  frames();
  log_.clear();
  int calls = 0;
  // The callable is skipped when the target is gone, and the name passed here is what the error
  // line must contain.
  ref.with("Probe.Tick", [&](Probe& x) {
    ++calls;
    x.Tick();
  });
  EXPECT_EQ(calls, 0);
  ASSERT_EQ(log_.lines().size(), 1u);
  EXPECT_EQ(log_.lines()[0].level, LogLevel::Error);
  EXPECT_NE(log_.lines()[0].text.find("Probe.Tick"), std::string::npos);
  frames();  // and the frame goes on
}

TEST_F(DestructionTest, DestroyHooksMayDestroyMoreInTheSamePass) {
  auto* a = probe("a");
  auto* b = probe("b");
  auto* kid = probe("kid", &a->gameObject());
  frames();
  take();
  test::Probe::noteFrames() = false;
  Ref<GameObject> rb(&b->gameObject());
  // The child's hook asks again for its dying parent and for an unrelated object.
  kid->onDestroyDo = [&](Probe& self) {
    engine_->destroy(&self.transform().parent()->gameObject());
    engine_->destroy(&self.gameObject());
    // Goes through the reference, not the raw pointer, so the hook does not rely on b still
    // existing.
    engine_->destroy(rb.get());
  };
  engine_->destroy(&a->gameObject());
  frames();
  EXPECT_FALSE(rb.alive());
  // The repeated requests for a and kid add no second hooks. b, asked for in the middle of the
  // pass, gets its own disable and destroy after a's tree, still in the same frame.
  EXPECT_EQ(take(), (Lines{"a:disable", "kid:disable", "a:destroy", "kid:destroy", "b:disable", "b:destroy"}));
}

TEST_F(DestructionTest, ObjectsMadeOrMovedByDestroyHooksDoNotLeakOrVanish) {
  auto* a = probe("a");
  auto* kid = probe("kid", &a->gameObject());
  auto* outside = probe("outside");
  frames();
  take();
  Ref<GameObject> rOutside(&outside->gameObject());
  a->onDisableDo = [&](Probe& self) {
    // Made under a dying object: never created, goes with it.
    probe("late", &self.gameObject());
  };
  kid->onDestroyDo = [&](Probe& self) {
    // A live object cannot be moved under a dying one, nor a dying one out.
    rOutside->transform().setParent(&self.transform());
    self.transform().setParent(nullptr);
  };
  log_.clear();
  engine_->destroy(&a->gameObject());
  frames();
  EXPECT_TRUE(rOutside.alive());
  EXPECT_EQ(rOutside->transform().parent(), nullptr);
  // kid asked to move to the root while dying; finding it here would mean that it had escaped its
  // parent's destruction.
  EXPECT_EQ(engine_->findByName("kid"), nullptr);
  EXPECT_EQ(engine_->findByName("late"), nullptr);
  // One error for each of the two refused moves.
  EXPECT_EQ(log_.count(LogLevel::Error), 2);
  Lines lines = take();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "late:create"), 0);
}

TEST_F(DestructionTest, TemplatesCannotBeDestroyed) {
  auto dir = writeContent({{"templates/T.json", R"({"object": {"name": "T", "components": [{"type": "Probe"}]}})"}});
  engine_->setMainContent(std::make_unique<FolderSource>(dir));
  GameObject* t = engine_->templateByName("T");
  ASSERT_NE(t, nullptr);
  log_.clear();
  // Both forms of destroy are tried, on the object and on its component; each is refused with one
  // error, and the same template pointer is still returned after a frame.
  engine_->destroy(t);
  engine_->destroy(t->getComponent<Probe>());
  frames();
  EXPECT_EQ(engine_->templateByName("T"), t);
  EXPECT_NE(t->getComponent<Probe>(), nullptr);
  EXPECT_EQ(log_.count(LogLevel::Error), 2);
}

}  // namespace
}  // namespace tw
