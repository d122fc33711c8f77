// Poses through the hierarchy, look-at, rotate-around, re-parenting.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/runtime/Engine.h"
#include "engine/scene/GameObject.h"
#include "support/EngineFixture.h"
#include "support/Rotations.h"

namespace tw {
namespace {

using test::expectNear;
using test::expectSameRotation;

class TransformTest : public test::EngineFixture {
 protected:
  // The object is parented at creation, before the pose is set, so pos, euler and scale are read
  // in the parent's space and not as world values.
  Transform& make(const char* name, Vec3 pos = {}, Vec3 euler = {}, Vec3 scale = {1, 1, 1},
                  Transform* parent = nullptr) {
    GameObject* o = engine_->createObject(name, parent);
    o->transform().setLocalPosition(pos);
    o->transform().setLocalEulerAngles(euler);
    o->transform().setLocalScale(scale);
    return o->transform();
  }
};

TEST_F(TransformTest, PointsGoThroughScaleRotationAndPositionOfEveryParent) {
  Transform& a = make("a", {10, 0, 0}, {0, 90, 0}, {2, 2, 2});
  Transform& b = make("b", {0, 0, 1}, {0, 0, 0}, {1, 3, 1}, &a);
  struct Case {
    Vec3 local, world;
  };
  // b sits at a's local (0,0,1): scaled by 2 -> (0,0,2), yawed 90 -> (2,0,0), moved -> (12,0,0).
  for (Case c : {Case{{0, 0, 0}, {12, 0, 0}}, Case{{0, 1, 0}, {12, 6, 0}},
                 Case{{0, 0, 1}, {14, 0, 0}}, Case{{1, 0, 0}, {12, 0, -2}}}) {
    expectNear(b.transformPoint(c.local), c.world);
    expectNear(b.inverseTransformPoint(c.world), c.local);
  }
  expectNear(b.position(), {12, 0, 0});
  // Directions turn only.
  expectNear(b.transformDirection({0, 0, 1}), {1, 0, 0});
  expectNear(b.inverseTransformDirection({1, 0, 0}), {0, 0, 1});
  expectNear(b.transformVector({0, 1, 0}), {0, 6, 0});
  expectNear(b.forward(), {1, 0, 0});
  expectNear(b.right(), {0, 0, -1});
  expectNear(b.up(), {0, 1, 0});
  expectNear(b.lossyScale(), {2, 6, 2});
}

TEST_F(TransformTest, WorldSettersGoBackThroughParents) {
  Transform& a = make("a", {1, 2, 3}, {0, 90, 0}, {2, 2, 2});
  Transform& b = make("b", {}, {}, {1, 1, 1}, &a);
  // The parent's pose has to be undone in reverse order: (5,5,5) less (1,2,3) is (4,3,2), turned
  // back by 90 it is (-2,3,4), halved it is a local position of (-1,1.5,2).
  b.setPosition({5, 5, 5});
  expectNear(b.position(), {5, 5, 5});
  b.setRotation(Quat::euler(10, 20, 30));
  expectSameRotation(b.rotation(), Quat::euler(10, 20, 30));
  EXPECT_NEAR(b.eulerAngles().y, 20, 1e-3f);
  // The local yaw is 20 - 90 = -70, and angles are reported from 0 up to 360, hence 290.
  EXPECT_NEAR(b.localEulerAngles().y, 290, 1e-3f);
}

TEST_F(TransformTest, LookAtPointsForwardAtTheTargetWithUpAsAHint) {
  Transform& t = make("t", {1, 1, 1}, {0, 0, 40});
  struct Case {
    Vec3 target, up;
  };
  for (Case c : {Case{{1, 1, 5}, {0, 1, 0}}, Case{{5, 1, 1}, {0, 1, 0}},
                 Case{{4, 5, -2}, {0, 1, 0}}, Case{{1, 1, 5}, {1, 0, 0}}}) {
    t.lookAt(c.target, c.up);
    expectNear(t.forward(), (c.target - Vec3{1, 1, 1}).normalized());
    expectSameRotation(t.rotation(), Quat::lookRotation(c.target - Vec3{1, 1, 1}, c.up));
    EXPECT_GT(Vec3::dot(t.up(), c.up), 0.0f);
    EXPECT_NEAR(Vec3::dot(t.right(), c.up), 0.0f, 1e-4f) << "no roll away from the hint";
  }
}

TEST_F(TransformTest, LookAtItsOwnPositionKeepsTheRotation) {
  Transform& t = make("t", {1, 2, 3}, {10, 20, 30});
  Quat before = t.rotation();
  t.lookAt(Vec3{1, 2, 3});
  // Exact equality, not a tolerance: the rotation must be left untouched, not computed again.
  EXPECT_EQ(t.rotation(), before);
  t.lookAt(Vec3{1, 2, 3 - 5e-6f});  // closer than a direction can be told
  EXPECT_EQ(t.rotation(), before);
  t.setForward(Vec3{});
  expectSameRotation(t.rotation(), Quat::identity());  // a direction setter has nothing to keep
}

TEST_F(TransformTest, RotateAroundTurnsPositionAndOrientationByTheSameAngle) {
  struct Case {
    Vec3 start, point, axis;
    float angle;
    Vec3 end;
  };
  for (Case c : {Case{{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, 90, {0, 0, -1}},
                 Case{{0, 0, 2}, {0, 0, 1}, {0, 1, 0}, 90, {1, 0, 1}},
                 Case{{0, 0, 1}, {0, 0, 0}, {1, 0, 0}, 90, {0, -1, 0}},
                 Case{{3, 3, 3}, {3, 3, 3}, {0, 1, 0}, 45, {3, 3, 3}},
                 Case{{2, 0, 0}, {0, 0, 0}, {0, 5, 0}, -90, {0, 0, 2}}}) {
    // The starting yaw of 10 shows that the turn is added to an existing orientation and does not
    // replace it.
    Transform& t = make("t", c.start, {0, 10, 0});
    Quat before = t.rotation();
    t.rotateAround(c.point, c.axis, c.angle);
    // In the second case the offset from the pivot, (0,0,1), turns to (1,0,0), and adding the
    // pivot back gives (1,0,1). Starting on the pivot leaves the position alone while the
    // orientation still turns. The axis of length 5 must act like a unit one.
    expectNear(t.position(), c.end);
    // The turn stands on the left of the product because the axis is given in world space; on the
    // right it would be read in the object's own space.
    expectSameRotation(t.rotation(), Quat::angleAxis(c.angle, c.axis) * before);
  }
}

TEST_F(TransformTest, ReparentingKeepsTheWorldPoseUnlessAsked) {
  Transform& p = make("p", {10, 0, 0}, {0, 90, 0}, {2, 2, 2});
  Transform& c = make("c", {1, 2, 3}, {0, 30, 0});
  c.setParent(&p);
  EXPECT_EQ(c.parent(), &p);
  expectNear(c.position(), {1, 2, 3});
  expectSameRotation(c.rotation(), Quat::euler(0, 30, 0));
  expectNear(c.lossyScale(), {1, 1, 1});
  // The parent doubles sizes, so keeping a world scale of 1 takes a local scale of 1 / 2.
  expectNear(c.localScale(), {0.5f, 0.5f, 0.5f});

  Transform& d = make("d", {1, 0, 0});
  // With false the local numbers stay and the world pose jumps: (1,0,0) doubled is (2,0,0), yawed
  // 90 it is (0,0,-2), moved it is (10,0,-2).
  d.setParent(&p, false);
  expectNear(d.localPosition(), {1, 0, 0});
  expectNear(d.position(), {10, 0, -2});
}

TEST_F(TransformTest, DetachingMakesARootOfTheSameSceneWithTheSameWorldPose) {
  Transform& p = make("p", {0, 5, 0}, {0, 90, 0});
  Transform& c = make("c", {0, 0, 1}, {}, {1, 1, 1}, &p);
  Scene* scene = p.gameObject().scene();
  Vec3 before = c.position();
  c.detachFromParent();
  EXPECT_EQ(c.parent(), nullptr);
  EXPECT_EQ(c.gameObject().scene(), scene);
  expectNear(c.position(), before);
  auto& roots = scene->roots();
  EXPECT_NE(std::find(roots.begin(), roots.end(), &c.gameObject()), roots.end());
  // The path lookup must follow the move as well: the object answers to its root name and no
  // longer to the path through its former parent.
  EXPECT_EQ(engine_->findByPath("c"), &c.gameObject());
  EXPECT_EQ(engine_->findByPath("p/c"), nullptr);
}

TEST_F(TransformTest, ReparentingUnderItsOwnChildIsRefused) {
  Transform& a = make("a");
  Transform& b = make("b", {}, {}, {1, 1, 1}, &a);
  log_.clear();
  // Accepting this would close a loop of parents, and a walk up to the root would never end. The
  // call must leave both links as they were and log one error.
  a.setParent(&b);
  EXPECT_EQ(a.parent(), nullptr);
  EXPECT_EQ(b.parent(), &a);
  EXPECT_EQ(log_.count(LogLevel::Error), 1);
}

TEST_F(TransformTest, ReparentingUnderAnInactiveParentDeactivatesAndBack) {
  Transform& off = make("off");
  off.gameObject().setActive(false);
  Transform& on = make("on");
  Transform& c = make("c");
  Transform& grandchild = make("g", {}, {}, {1, 1, 1}, &c);
  c.setParent(&off);
  EXPECT_FALSE(c.gameObject().activeInHierarchy());
  // The grandchild's own parent did not change, so this holds only if the new state is carried
  // down the whole subtree.
  EXPECT_FALSE(grandchild.gameObject().activeInHierarchy());
  c.setParent(&on);
  EXPECT_TRUE(c.gameObject().activeInHierarchy());
  EXPECT_TRUE(grandchild.gameObject().activeInHierarchy());
}

TEST_F(TransformTest, SiblingIndexOrdersChildrenAndRoots) {
  Transform& p = make("p");
  Transform& a = make("a", {}, {}, {1, 1, 1}, &p);
  Transform& b = make("b", {}, {}, {1, 1, 1}, &p);
  // b was appended after a; moving it to 0 pushes a to 1 and drops nothing.
  b.setSiblingIndex(0);
  EXPECT_EQ(p.child(0), &b);
  EXPECT_EQ(a.siblingIndex(), 1);
  Transform& r2 = make("r2");
  r2.setSiblingIndex(0);
  EXPECT_EQ(r2.siblingIndex(), 0);
  // Roots are ordered by the same rules as children, so r2 at the front moves p from 0 to 1.
  EXPECT_EQ(p.siblingIndex(), 1);
  r2.setAsLastSibling();
  EXPECT_EQ(p.siblingIndex(), 0);
}

TEST_F(TransformTest, TemplatePartsStayOutOfScenes) {
  auto dir = writeContent(
      {{"templates/T.json", R"({"object": {"name": "T", "children": [{"name": "C"}]}})"}});
  engine_->setMainContent(std::make_unique<FolderSource>(dir));
  GameObject* t = engine_->templateByName("T");
  ASSERT_NE(t, nullptr);
  Transform& part = *t->transform().find("C");
  // Detached, a template's part is loose: in no scene and never active.
  part.detachFromParent();
  EXPECT_EQ(part.gameObject().scene(), nullptr);
  EXPECT_FALSE(part.gameObject().activeInHierarchy());
  EXPECT_EQ(engine_->findByPath("C"), nullptr);
  part.setParent(&t->transform());
  // A scene object cannot be hung under a template's part.
  Transform& live = make("live");
  log_.clear();
  live.setParent(&t->transform());
  EXPECT_EQ(live.parent(), nullptr);
  EXPECT_EQ(log_.count(LogLevel::Error), 1);
  EXPECT_TRUE(live.gameObject().activeInHierarchy());
  EXPECT_EQ(engine_->findByPath("live"), &live.gameObject());
  // Toggling a template's flag does not make it active.
  t->setActive(false);
  t->setActive(true);
  EXPECT_FALSE(t->activeInHierarchy());
}

TEST_F(TransformTest, MovingAParentMarksChildrenChanged) {
  Transform& p = make("p");
  Transform& c = make("c", {}, {}, {1, 1, 1}, &p);
  // Creating and posing the objects may already have marked them, so both flags are cleared to
  // leave the parent's move as the only cause.
  p.clearChanged();
  c.clearChanged();
  p.setPosition({1, 0, 0});
  EXPECT_TRUE(c.hasChanged());
}

// The world pose is kept between changes; every kind of change to the
// transform or to any parent above it is seen at the next read. Each case
// reads the pose (so that it is kept), changes the chain, and compares it
// with a chain made afresh with the same local values.
TEST_F(TransformTest, AKeptWorldPoseFollowsEveryChangeToItOrItsParents) {
  struct Chain {
    Transform *top, *mid, *leaf;
  };
  struct Case {
    const char* what;
    std::function<void(Chain&, Transform& other)> change;
  };
  const Case cases[] = {
      {"leaf moved",
       [](Chain& c, Transform&) {
         c.leaf->setLocalPosition({4, 5, 6});
       }},
      {"leaf turned",
       [](Chain& c, Transform&) {
         c.leaf->setLocalEulerAngles({0, 70, 10});
       }},
      {"leaf placed in the world",
       [](Chain& c, Transform&) {
         c.leaf->setPosition({-3, 2, 9});
       }},
      {"leaf turned in the world",
       [](Chain& c, Transform&) { c.leaf->setRotation(Quat::euler(5, 6, 7)); }},
      {"leaf rotated",
       [](Chain& c, Transform&) {
         c.leaf->rotate({0, 1, 0}, 33, Space::World);
       }},
      {"middle moved",
       [](Chain& c, Transform&) {
         c.mid->setLocalPosition({-2, 0, 1});
       }},
      {"middle turned",
       [](Chain& c, Transform&) {
         c.mid->setLocalEulerAngles({20, 0, 40});
       }},
      {"middle scaled",
       [](Chain& c, Transform&) {
         c.mid->setLocalScale({3, 1, 0.5f});
       }},
      {"top moved",
       [](Chain& c, Transform&) {
         c.top->setPosition({100, -5, 7});
       }},
      {"top turned",
       [](Chain& c, Transform&) {
         c.top->rotate({0, 0, 1}, -80, Space::Self);
       }},
      {"top scaled",
       [](Chain& c, Transform&) {
         c.top->setLocalScale({0.25f, 2, 2});
       }},
      {"top turned around a point",
       [](Chain& c, Transform&) {
         c.top->rotateAround({1, 1, 1}, {0, 1, 0}, 90);
       }},
      {"top looks at a point",
       [](Chain& c, Transform&) {
         c.top->lookAt(Vec3{9, 3, -4});
       }},
      {"middle put under another parent",
       [](Chain& c, Transform& o) { c.mid->setParent(&o, false); }},
      {"middle put under another, world pose kept",
       [](Chain& c, Transform& o) { c.mid->setParent(&o); }},
      {"leaf made a root", [](Chain& c, Transform&) { c.leaf->setParent(nullptr, false); }},
      {"the new parent of the middle moved",
       [](Chain& c, Transform& o) {
         c.mid->setParent(&o, false);
         (void)c.leaf->position();
         (void)c.leaf->rotation();
         o.setLocalPosition({0, 30, 0});
         o.setLocalEulerAngles({0, 0, 45});
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Transform& other = make("other", {7, 8, 9}, {10, 20, 30}, {2, 2, 2});
    Chain c{&make("top", {1, 2, 3}, {0, 30, 0}, {2, 2, 2}), nullptr, nullptr};
    c.mid = &make("mid", {0, 1, 0}, {45, 0, 0}, {1, 2, 1}, c.top);
    c.leaf = &make("leaf", {0, 0, 2}, {0, 0, 15}, {1, 1, 1}, c.mid);
    (void)c.leaf->position();
    (void)c.leaf->rotation();
    (void)c.mid->position();
    (void)c.mid->rotation();
    k.change(c, other);
    // The same chain, made afresh from the local values it now has.
    Transform* fresh = nullptr;
    std::vector<Transform*> up;
    for (Transform* t = c.leaf; t; t = t->parent()) up.insert(up.begin(), t);
    for (Transform* t : up) {
      fresh = &make("fresh", t->localPosition(), {}, t->localScale(), fresh);
      fresh->setLocalRotation(t->localRotation());
    }
    expectNear(c.leaf->position(), fresh->position());
    expectSameRotation(c.leaf->rotation(), fresh->rotation());
  }
}

}  // namespace
}  // namespace tw
