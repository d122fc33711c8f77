// The hostile shark of both games: its loop of waypoints and its death.
#include <gtest/gtest.h>

#include <vector>

#include "engine/standard/Minimap.h"
#include "engine/standard/MinimapItem.h"
#include "game/actors/EnemyShark.h"
#include "support/PlayFixture.h"

namespace tw::game {
namespace {

// Sends a shark round a square of trigger volumes and checks how it picks its next waypoint, how
// it dies and what it does with an unusable loop. Most steps are forced by calling onTriggerEnter
// or GetDamage directly; one stretch lets it swim into a real volume. The loop is built first and
// handed to the shark with a starting index. Every test runs once per variant.
template <class V>
class SharkTest : public test::PlayFixture<V> {
 protected:
  // Four waypoints on a square at height 20, trigger volumes on layer 2.
  GameObject* path(int points = 4) {
    GameObject* p = this->make("Path", "Untagged", {100, 20, 0});
    const Vec3 at[] = {{100, 20, 0}, {104, 20, 0}, {104, 20, 4}, {100, 20, 4}};
    for (int i = 0; i < points; ++i) {
      GameObject* w = this->make("Waypoint" + std::to_string(i), "waypoint", at[i], p);
      w->setLayer(2);
      auto& box = this->template add<BoxCollider>(w);
      box.isTrigger = true;
      box.size = {0.5f, 0.5f, 0.5f};
    }
    return this->live(p);
  }
  // The default position is the centre of the square, about 2.83 units from each corner, so no
  // waypoint is touched at the start.
  EnemySharkT<V>& shark(GameObject* loop, int start, Vec3 at = {102, 20, 2}) {
    GameObject* s = this->box("Shark", "EvilShark", at, true);  // moved by its transform
    s->template getComponent<BoxCollider>()->size = {0.4f, 0.4f, 0.4f};
    this->template add<MinimapItem>(s);
    auto& c = this->template add<EnemySharkT<V>>(s);
    c.path = loop ? &loop->transform() : nullptr;
    c.startingPoint = start;
    this->live(s);
    this->frames();
    return c;
  }
  void SetUp() override {
    test::PlayFixture<V>::SetUp();
    // This waypoint belongs to no loop and lies far below, so it is only ever met when a test
    // passes it in. It serves the cases whose loop has no volume of its own to offer.
    GameObject* w = this->make("Stray", "waypoint", {0, -40, 0});
    stray = &this->template add<BoxCollider>(w);
    stray->isTrigger = true;
    this->live(w);
  }
  Collider* stray = nullptr;
  // A missing target gives -1, which no sibling index can be.
  int targetIndex(EnemySharkT<V>& s) { return s.target ? s.target->siblingIndex() : -1; }
};

TYPED_TEST_SUITE(SharkTest, test::Variants);

TYPED_TEST(SharkTest, LoopRunsFromTheStartingPointAndAnyWaypointAdvancesIt) {
  GameObject* loop = this->path();
  auto& s = this->shark(loop, 2);
  std::vector<int> seen{this->targetIndex(s)};
  // Any waypoint volume moves the target on, not only the current one's.
  Collider& other = *loop->transform().child(0)->gameObject().template getComponent<BoxCollider>();
  for (int i = 0; i < 4; ++i) {
    s.onTriggerEnter(other);
    seen.push_back(this->targetIndex(s));
  }
  EXPECT_EQ(seen, (std::vector<int>{2, 3, 0, 1, 2}));
  // Swimming for real: 1.5 units a second into the current waypoint's volume.
  Vec3 start = s.transform().position();
  this->runFor(1.0);
  // The corner is 2.83 units away, so the first second is one straight line and the distance
  // between its ends equals the distance swum.
  EXPECT_NEAR(Vec3::distance(start, s.transform().position()), 1.5f, 0.05f);
  // After 3 s the shark has covered about 4.5 units: enough to enter waypoint 2, but not to cross
  // the further 4 to waypoint 3, so the target has advanced exactly once.
  this->runFor(2.0);
  EXPECT_EQ(this->targetIndex(s), 3);
}

TYPED_TEST(SharkTest, OneHitKillsAndTwoPayOnce) {
  using V = TypeParam;
  auto& s = this->shark(this->path(), 0);
  GameObject* popup = this->make("Popup", "Untagged", {});
  s.AddText = popup;
  GameObject* mapObj = this->make("Map", "Untagged", {});
  auto& map = this->template add<Minimap>(mapObj);
  map.player = this->gm().player.get();
  // The wide radius keeps the shark within the map, so only its own icon state decides whether it
  // is listed.
  map.radius = 1000;
  this->live(mapObj);
  auto onMap = [&] {
    // The map needs a frame to refresh its icons, so each call also moves time on by that frame.
    this->frames();
    for (auto& i : map.icons())
      if (i.object == &s.gameObject()) return true;
    return false;
  };
  EXPECT_TRUE(onMap());
  Ref<GameObject> o(&s.gameObject());
  s.GetDamage();
  // This hit comes before the dying shark is removed and must add neither score nor a second
  // death.
  s.GetDamage();
  EXPECT_EQ(this->score(), 100);
  EXPECT_TRUE(popup->activeSelf());
  EXPECT_TRUE(this->objectiveCheckPending());
  // Game one's shark keeps its icon until it is removed.
  EXPECT_EQ(onMap(), isGameOne<V>);
  Vec3 at = s.transform().position();
  this->runFor(1.0);
  EXPECT_NE(s.transform().position(), at);  // it swims on while dying
  // By about 1.35 s the popup is gone but the shark is not; the next 0.2 s sees it removed.
  this->runFor(0.35);
  EXPECT_FALSE(popup->activeSelf());
  EXPECT_TRUE(o.alive());
  this->runFor(0.2);
  EXPECT_FALSE(o.alive());
}

TYPED_TEST(SharkTest, ABrokenLoopLeavesTheSharkWhereItIs) {
  struct Case {
    int points, start;
  };
  // In turn: an empty loop, a start one past the end, a negative start, and no path object at all,
  // for which -1 points stands.
  for (Case k : {Case{0, 0}, Case{4, 4}, Case{4, -1}, Case{-1, 0}}) {
    SCOPED_TRACE(testing::Message() << k.points << " points from " << k.start);
    this->log_.clear();
    GameObject* loop = k.points < 0 ? nullptr : this->path(k.points);
    auto& s = this->shark(loop, k.start);
    Vec3 at = s.transform().position();
    this->runFor(0.5);
    s.onTriggerEnter(*this->stray);  // and no waypoint moves it on
    EXPECT_EQ(s.transform().position(), at);
    // Neither the frames nor the waypoint call may repeat the line; the log is cleared for each
    // case so that the count is its own.
    EXPECT_EQ(this->logLines("it stays where it is"), 1);
    this->engine_->destroy(&s.gameObject());
    if (loop) this->engine_->destroy(loop);
    this->frames();
  }
}

}  // namespace
}  // namespace tw::game
