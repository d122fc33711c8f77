// Ray casts, line casts and sphere overlaps with layer masks.
#include "PhysicsFixture.h"

namespace tw::test {
namespace {

// GoogleTest constructs the fixture anew for each test, so a test may destroy, move, disable or
// turn a shape and the next one still starts from the full row.
class QueriesTest : public PhysicsFixture {
 protected:
  // A row of shapes along +z, each 10 m further:
  //   z=10 box (2 m) on layer 0, z=20 sphere (r 1) on layer 9,
  //   z=30 sea volume (trigger box 2 m) on layer 2, z=40 capsule lying along x on layer 5,
  //   z=50 mesh wall (a quad facing −z) on layer 0.
  QueriesTest() {
    GameObject* b = object("Box", {0, 0, 10});
    box(b, {2, 2, 2});
    GameObject* s = object("Sphere", {0, 0, 20});
    // The layer number is a bit position in a query mask: layer 9 is 1 << 9 = 512, so mask 513
    // (512 + 1) selects layers 9 and 0.
    s->setLayer(9);
    sphere(s, 1);
    GameObject* sea = object("Sea", {0, 0, 30});
    sea->setLayer(2);
    box(sea, {2, 2, 2}, true);
    GameObject* c = object("Capsule", {0, 0, 40});
    c->setLayer(5);
    auto* cap = c->addComponent<CapsuleCollider>();
    // Height counts the rounded ends, so the capsule spans x = −2 to 2 and reaches 0.5 m from its
    // axis in y and z. The distances expected below rest on this.
    cap->radius = 0.5f;
    cap->height = 4;
    cap->direction = 0;
    GameObject* w = object("Wall", {0, 0, 50});
    // Two triangles share the diagonal from vertex 0 to vertex 2. The quad reaches 5 m to each
    // side, wider than the other shapes, so a ray at x = 4 passes them and still meets the wall.
    w->addComponent<MeshCollider>()->setMesh({{-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}},
                                             {0, 1, 2, 0, 2, 3});
    frames();
  }
};

// One ray and its expected hit. The last two fields are not read when a miss is expected.
struct RayCase {
  const char* name;
  Vec3 origin, dir;
  // Metres along the ray whatever the length of dir: with dir (0, 0, 7) the box is still found at
  // 9.
  float maxDistance;
  uint32_t mask;
  const char* wantObject;  // null: no hit
  float wantDistance;
  Vec3 wantNormal;
};

// Expected distances run to the near surface, not to the shape's centre. The box at z = 10 is 2 m
// deep, so from the origin it is met at 10 − 1 = 9. The sphere seen from z = 12 is met at 20 − 1 −
// 12 = 7. A ray that starts inside a shape passes on to the next one in the mask.
TEST_F(QueriesTest, RaycastsFindTheNearestHitInTheMask) {
  const uint32_t all = kAllLayers;
  const RayCase cases[] = {
      {"nearest first", {0, 0, 0}, {0, 0, 1}, 100, all, "Box", 9, {0, 0, -1}},
      {"length stops short", {0, 0, 0}, {0, 0, 1}, 8.5f, all, nullptr, 0, {}},
      {"direction need not be unit", {0, 0, 0}, {0, 0, 7}, 100, all, "Box", 9, {0, 0, -1}},
      {"mask 513 is layers 0 and 9", {0, 0, 12}, {0, 0, 1}, 100, 513, "Sphere", 7, {0, 0, -1}},
      {"sea volume on layer 2 is hit by all layers",
       {0, 0, 22},
       {0, 0, 1},
       100,
       all,
       "Sea",
       7,
       {0, 0, -1}},
      {"mask 513 leaves the sea volume out",
       {0, 0, 22},
       {0, 0, 1},
       100,
       513,
       "Wall",
       28,
       {0, 0, -1}},
      {"mask 1 sees only layer 0", {0, 0, 12}, {0, 0, 1}, 100, 1, "Wall", 38, {0, 0, -1}},
      {"lying capsule from the side", {10, 0, 40}, {-1, 0, 0}, 100, all, "Capsule", 8, {1, 0, 0}},
      {"lying capsule from above", {1, 5, 40}, {0, -1, 0}, 100, all, "Capsule", 4.5f, {0, 1, 0}},
      {"mesh from behind still hit", {0, 0, 60}, {0, 0, -1}, 100, 1, "Wall", 10, {0, 0, 1}},
      {"miss beside the row", {4, 0, 0}, {0, 0, 1}, 100, all, "Wall", 50, {0, 0, -1}},
      {"clear miss", {20, 0, 0}, {0, 0, 1}, 100, all, nullptr, 0, {}},
      {"starts inside the box: not that box",
       {0, 0, 10},
       {0, 0, 1},
       100,
       1,
       "Wall",
       40,
       {0, 0, -1}},
      {"starts inside the sea volume",
       {0, 0, 30},
       {0, 0, 1},
       100,
       all,
       "Capsule",
       9.5f,
       {0, 0, -1}},
      {"zero direction", {0, 0, 0}, {0, 0, 0}, 100, all, nullptr, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RaycastHit hit;
    bool got = world->raycast(c.origin, c.dir, c.maxDistance, c.mask, hit);
    // A wrong answer ends the whole test here, because the checks below would read a hit that was
    // not filled in as expected.
    ASSERT_EQ(got, c.wantObject != nullptr);
    if (!got) continue;
    ASSERT_NE(hit.object, nullptr);
    EXPECT_EQ(hit.object->name(), c.wantObject);
    // The collider and the object reported must belong together. With shapes on child objects they
    // could otherwise differ.
    EXPECT_EQ(&hit.collider->gameObject(), hit.object);
    EXPECT_NEAR(hit.distance, c.wantDistance, 2e-3f);
    // The point is checked by walking the wanted distance along a unit direction. Without this,
    // the case with direction (0, 0, 7) would look for its point at z = 63 instead of 9.
    Vec3 d = c.dir.normalized();
    EXPECT_NEAR((hit.point - (c.origin + d * c.wantDistance)).length(), 0, 2e-3f);
    // For two unit vectors a dot product of 1 means the same direction. The tolerance allows an
    // angle of about 2.5 degrees.
    EXPECT_NEAR(Vec3::dot(hit.normal, c.wantNormal), 1, 1e-3f);
  }
}

// The box's front face is at z = 9, so a segment ending at 8.9 misses and one ending at 9.1 hits.
// The last case runs backwards along the row and must meet the capsule before the sea volume, so
// nearest counts from the start point.
TEST_F(QueriesTest, LinecastIsARayOfTheSegmentsLength) {
  const struct {
    Vec3 from, to;
    uint32_t mask;
    const char* want;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 8.9f}, kAllLayers, nullptr},
      {{0, 0, 0}, {0, 0, 9.1f}, kAllLayers, "Box"},
      {{0, 0, 15}, {0, 0, 55}, 1, "Wall"},
      {{0, 0, 15}, {0, 0, 45}, 1, nullptr},
      {{0, 0, 45}, {0, 0, 15}, kAllLayers, "Capsule"},
  };
  for (const auto& c : cases) {
    RaycastHit hit;
    bool got = world->linecast(c.from, c.to, c.mask, hit);
    EXPECT_EQ(got, c.want != nullptr) << c.from.z << " to " << c.to.z;
    // The hit is read only after a success. A miss gives no object to name.
    if (got) {
      EXPECT_EQ(hit.object->name(), c.want);
    }
  }
}

// The corner cases tell a true box test from one against a bounding sphere. From (1.6, 1.6, 8.4)
// to the corner (1, 1, 9) is 0.6 · √3 ≈ 1.04, beyond the radius 0.9. From (1.5, 1.5, 8.5) it is
// 0.5 · √3 ≈ 0.87, within it.
TEST_F(QueriesTest, SphereOverlapFindsEveryShapeOnceInOrder) {
  const struct {
    const char* name;
    Vec3 centre;
    float radius;
    uint32_t mask;
    // Compared as a sequence, so both the order and a shape reported twice matter.
    std::vector<std::string> want;
  } cases[] = {
      {"reaches into the box", {0, 0, 7.5f}, 2, kAllLayers, {"Box"}},
      {"stops short of the box", {0, 0, 7.5f}, 1.4f, kAllLayers, {}},
      {"inside the box, enclosed", {0, 0, 10}, 0.1f, kAllLayers, {"Box"}},
      {"encloses the sphere", {0, 0, 20}, 5, kAllLayers, {"Sphere"}},
      {"box corner is not the box's sphere", {1.6f, 1.6f, 8.4f}, 0.9f, kAllLayers, {}},
      {"box corner reached", {1.5f, 1.5f, 8.5f}, 0.9f, kAllLayers, {"Box"}},
      {"triggers included", {0, 0, 31}, 0.5f, kAllLayers, {"Sea"}},
      {"mask leaves the sea out", {0, 0, 31}, 0.5f, 513, {}},
      {"capsule end", {2.1f, 0, 40}, 0.15f, kAllLayers, {"Capsule"}},
      {"past the capsule end", {2.3f, 0, 40}, 0.15f, kAllLayers, {}},
      {"mesh surface", {3, 3, 50.5f}, 0.6f, kAllLayers, {"Wall"}},
      {"many, in the order they entered the world",
       {0, 0, 30},
       21,
       kAllLayers,
       {"Box", "Sphere", "Sea", "Capsule", "Wall"}},
      {"many, masked", {0, 0, 30}, 21, (1u << 9) | (1u << 5), {"Sphere", "Capsule"}},
  };
  // Shared by all cases on purpose: a case that expects nothing after one that found a shape
  // passes only if the query replaces the old contents.
  std::vector<Collider*> out;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int n = world->overlapSphere(c.centre, c.radius, c.mask, out);
    std::vector<std::string> names;
    for (Collider* col : out) names.push_back(col->gameObject().name());
    EXPECT_EQ(n, static_cast<int>(out.size()));
    EXPECT_EQ(names, c.want);
  }
}

TEST_F(QueriesTest, MarkedObjectsLeaveQueriesAtOnce) {
  // No frame runs between this and the queries, so they must skip an object that is marked but may
  // not have been removed yet. Mask 1 leaves only the box and the wall as candidates.
  engine_->destroy(engine_->findByName("Box"));
  RaycastHit hit;
  ASSERT_TRUE(world->raycast({0, 0, 0}, {0, 0, 1}, 100, 1, hit));
  EXPECT_EQ(hit.object->name(), "Wall");
  std::vector<Collider*> out;
  EXPECT_EQ(world->overlapSphere({0, 0, 10}, 1, out), 0);
}

TEST_F(QueriesTest, DisabledShapesAreNotHit) {
  GameObject* b = engine_->findByName("Box");
  // Switching the shape off and on again must each show in the very next ray, with no frame
  // between.
  b->getComponent<BoxCollider>()->setEnabled(false);
  RaycastHit hit;
  ASSERT_TRUE(world->raycast({0, 0, 0}, {0, 0, 1}, 100, 1, hit));
  EXPECT_EQ(hit.object->name(), "Wall");
  b->getComponent<BoxCollider>()->setEnabled(true);
  ASSERT_TRUE(world->raycast({0, 0, 0}, {0, 0, 1}, 100, 1, hit));
  EXPECT_EQ(hit.object->name(), "Box");
}

TEST_F(QueriesTest, MovedShapesAreFoundWhereTheyWent) {
  GameObject* b = engine_->findByName("Box");
  b->transform().setPosition({0, 0, 5});
  // Takes the moved transform into the physics world without a step. The box's front face is then
  // at 5 − 1 = 4.
  world->syncTransforms();
  RaycastHit hit;
  ASSERT_TRUE(world->raycast({0, 0, 0}, {0, 0, 1}, 100, hit));
  EXPECT_NEAR(hit.distance, 4, 2e-3f);
  b->transform().setPosition({0, 0, 3});
  // The second move makes no explicit sync: running a frame has to pick it up. The face is now at
  // 3 − 1 = 2.
  frames();
  ASSERT_TRUE(world->raycast({0, 0, 0}, {0, 0, 1}, 100, hit));
  EXPECT_NEAR(hit.distance, 2, 2e-3f);
}

TEST_F(QueriesTest, CapsuleAxisChangesWhileRunning) {
  // The capsule at z=40 lies along x: 4 m end to end, radius 0.5.
  auto* cap = engine_->findByName("Capsule")->getComponent<CapsuleCollider>();
  // A ray along the capsule's axis meets its end at 10 − 2 = 8, and a ray across it meets the side
  // at 10 − 0.5 = 9.5. The first row comes back at the end to show that the change also works in
  // reverse.
  const struct {
    int direction;
    float fromSide, fromAbove, fromFront;  // distances of rays from 10 m away
  } cases[] = {
      {0, 8, 9.5f, 9.5f},
      {1, 9.5f, 8, 9.5f},
      {2, 9.5f, 9.5f, 8},
      {0, 8, 9.5f, 9.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.direction);
    // The setter acts at once, unlike the plain field write further down, which needs a frame.
    cap->setDirection(c.direction);
    RaycastHit hit;
    ASSERT_TRUE(world->raycast({10, 0, 40}, {-1, 0, 0}, 100, 1u << 5, hit));
    EXPECT_NEAR(hit.distance, c.fromSide, 2e-3f);
    ASSERT_TRUE(world->raycast({0, 10, 40}, {0, -1, 0}, 100, 1u << 5, hit));
    EXPECT_NEAR(hit.distance, c.fromAbove, 2e-3f);
    ASSERT_TRUE(world->raycast({0, 0, 30}, {0, 0, 1}, 100, 1u << 5, hit));
    EXPECT_NEAR(hit.distance, c.fromFront, 2e-3f);
  }
  // Set as a plain field (as the runner does): taken up at the next step.
  cap->direction = 1;
  frames();
  RaycastHit hit;
  ASSERT_TRUE(world->raycast({0, 10, 40}, {0, -1, 0}, 100, 1u << 5, hit));
  EXPECT_NEAR(hit.distance, 8, 2e-3f);
}

TEST_F(QueriesTest, BodyShapesAreHitWithTheirOwnLayers) {
  GameObject* car = object("Car", {0, 10, 0});
  // Without gravity the car stays at y = 10 through the frame, so the distances below hold.
  body(car, false, false);
  // Positions are given in world space even with a parent: the hull sits at y = 10, not at 20.
  GameObject* hull = object("Hull", {0, 10, 0}, car);
  box(hull, {2, 1, 4});
  GameObject* roof = object("Roof", {0, 11, 0}, car);
  roof->setLayer(9);
  box(roof, {1, 1, 1});
  frames();
  RaycastHit hit;
  ASSERT_TRUE(world->raycast({0, 20, 0}, {0, -1, 0}, 100, hit));
  EXPECT_EQ(hit.object, roof);
  // The shape sits on a child object, but the body reported is the one on the parent.
  EXPECT_EQ(hit.rigidbody, car->getComponent<Rigidbody>());
  ASSERT_TRUE(world->raycast({0, 20, 0}, {0, -1, 0}, 100, 1, hit));
  EXPECT_EQ(hit.object, hull);
  // Mask 1 lets the ray pass through the roof on layer 9. The hull is 1 m high around y = 10, so
  // its top is at 10.5, which is 9.5 below the start.
  EXPECT_NEAR(hit.distance, 9.5f, 2e-3f);
}

}  // namespace
}  // namespace tw::test
