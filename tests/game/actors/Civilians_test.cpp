// Game two's civilians: the walk loop, the scare, the death.
#include <gtest/gtest.h>

#include <vector>

#include "engine/animation/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/navigation/NavMeshAgent.h"
#include "game/actors/CiviliansAI.h"
#include "support/Controllers.h"
#include "support/PlayFixture.h"

namespace tw::game {
namespace {

// Builds a row of trigger points and one civilian, then plays the part of the world by calling
// onTriggerEnter and GetDamage directly. Between calls the tests let frames or seconds pass,
// because the effects show up later in the agent, the animator and the log. The loop has to exist
// before the civilian, which is handed its transform along with a starting index.
class CiviliansTest : public test::PlayFixture<Zyr> {
 protected:
  GameObject* path(int points) {
    GameObject* p = make("Walk", "Untagged", {100, 0, 0});
    for (int i = 0; i < points; ++i) {
      GameObject* w = make("Point" + std::to_string(i), "civilpoint", {100.0f + 3 * i, 0, 0}, p);
      w->setLayer(2);
      add<BoxCollider>(w).isTrigger = true;
    }
    return live(p);
  }
  CiviliansAIT<Zyr>& civilian(GameObject* loop, int start = 0) {
    GameObject* o = box("Civilian", "civilian", {100, 0.1f, -3}, true);
    add<Animator>(o).controller = test::gameController("Civilian");
    add<AudioSource>(o);
    add<NavMeshAgent>(o).speed = 1.2f;
    auto& c = add<CiviliansAIT<Zyr>>(o);
    // Both fields are filled before the frames below run, so the civilian's first frame already
    // sees its loop.
    c.path = loop ? &loop->transform() : nullptr;
    c.startingPoint = start;
    live(o);
    frames();
    return c;
  }
  NavMeshAgent& agent(CiviliansAIT<Zyr>& c) { return *c.gameObject().getComponent<NavMeshAgent>(); }
  Animator& anim(CiviliansAIT<Zyr>& c) { return *c.gameObject().getComponent<Animator>(); }
};

TEST_F(CiviliansTest, WalksTheLoopPointByPoint) {
  GameObject* loop = path(3);
  auto& c = civilian(loop);
  // The same collider is passed every time, whichever point is the target, so any point's volume
  // moves the walk on: 100, 103, 106, then back to 100.
  auto& stray = *loop->transform().child(2)->gameObject().getComponent<BoxCollider>();
  std::vector<float> dest;
  for (int i = 0; i < 4; ++i) {
    frames();
    dest.push_back(agent(c).destination().x);
    c.onTriggerEnter(stray);
  }
  EXPECT_EQ(dest, (std::vector<float>{100, 103, 106, 100}));
}

TEST_F(CiviliansTest, FirstHitScaresSecondKillsAndNobodyPays) {
  auto& c = civilian(path(3));
  // The handle outlives the component reference c, so it can still be asked after the object is
  // removed.
  Ref<GameObject> o(&c.gameObject());
  c.GetDamage();
  EXPECT_TRUE(log_.contains("Coming here to give damage "));
  EXPECT_TRUE(anim(c).getBool("isRun"));
  EXPECT_TRUE(agent(c).isStopped);
  runFor(0.82);
  EXPECT_FALSE(agent(c).isStopped);
  EXPECT_EQ(agent(c).speed, 0.8f);
  // 0.82 + 5.2 puts the clock at 6.02 s after the hit, just past the end of the run.
  runFor(5.2);
  EXPECT_FALSE(anim(c).getBool("isRun"));
  EXPECT_EQ(agent(c).speed, 0.1f);  // slower than before the hit, from 6 s on

  c.GetDamage();
  EXPECT_TRUE(log_.contains("Coming here for death "));
  EXPECT_FALSE(agent(c).enabled());
  EXPECT_EQ(agent(c).speed, 0);
  EXPECT_TRUE(c.gameObject().getComponent<Rigidbody>()->isKinematic());
  EXPECT_EQ(c.currentPoint(), nullptr);
  c.GetDamage();  // no second death
  EXPECT_EQ(logLines("Coming here for death "), 1);
  Vec3 at = c.transform().position();
  runFor(1.0);
  EXPECT_EQ(anim(c).currentStateName(), "Dead");
  EXPECT_EQ(c.transform().position(), at);
  runFor(1.55);
  EXPECT_FALSE(o.alive());
  EXPECT_EQ(score(), 0);
}

TEST_F(CiviliansTest, DelayedStepsAfterDeathTouchNothingBroken) {
  auto& c = civilian(path(2));
  Ref<GameObject> o(&c.gameObject());
  // Both hits land in one frame, so the first hit's delayed speed change comes due on a dead
  // civilian. Had it taken effect, the agent would be moving at 0.8 instead of stopped at 0.
  c.GetDamage();
  c.GetDamage();  // dead before IncreaseSpeed and EndRun come due
  runFor(1.0);
  EXPECT_FALSE(agent(c).enabled());
  EXPECT_TRUE(agent(c).isStopped);
  EXPECT_EQ(agent(c).speed, 0);
  runFor(2.0);
  EXPECT_FALSE(o.alive());
}

TEST_F(CiviliansTest, ABrokenLoopLeavesTheCivilianStanding) {
  // One loop has no points; the other has indices 0 to 2 and a start of 3, one past the end.
  for (auto [points, start] : {std::pair{0, 0}, std::pair{3, 3}}) {
    log_.clear();
    auto& c = civilian(path(points), start);
    runFor(0.3);
    EXPECT_EQ(c.currentPoint(), nullptr);
    EXPECT_EQ(logLines("it stays where it is"), 1);
    engine_->destroy(&c.gameObject());
    frames();
  }
}

}  // namespace
}  // namespace tw::game
