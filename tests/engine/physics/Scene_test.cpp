// Physics components placed from scene data under the names the runner uses.
#include "PhysicsFixture.h"
#include "engine/scene/ContentSource.h"

namespace tw::test {
namespace {

class PhysicsSceneTest : public PhysicsFixture {
 protected:
  // Writes the text as a scene file, makes its folder the main content and loads the scene from
  // there. ASSERT_TRUE needs a function returning void, and a failure leaves only this function:
  // the calling test goes on.
  void load(const std::string& json) {
    std::string dir = writeContent({{"scenes/Test.json", json}});
    engine_->setMainContent(std::make_unique<FolderSource>(dir));
    // A failed load shows the last log line, which is the likeliest place to find the reason.
    ASSERT_TRUE(engine_->loadSceneNow("Test"))
        << (log_.lines().empty() ? "" : log_.lines().back().text);
    // Looked up after the load, so the queries go to the world the engine holds now.
    world = &engine_->system<PhysicsWorld>();
  }
};

// The numbers fit together: the floor's top is at y = 0, so the player's capsule, 2 m high, rests
// with its centre at y = 1. It starts at 3 and is kinematic, so it falls only once a test clears
// that flag.
const char* kScene = R"({ "objects": [
  { "name": "Floor", "position": [0, -0.5, 0],
    "components": [ { "type": "BoxCollider", "fields": { "size": [20, 1, 20] } } ] },
  { "name": "Player", "position": [0, 3, 0],
    "components": [
      { "type": "Rigidbody", "fields": { "mass": 2, "isKinematic": true, "useGravity": true,
                                         "interpolation": 1 } },
      { "type": "CapsuleCollider", "fields": { "radius": 0.5, "height": 2, "direction": 1 } },
      { "type": "CallbackRecorder" } ] },
  { "name": "Sea", "layer": 2, "position": [0, 0, 10],
    "components": [ { "type": "SphereCollider", "fields": { "radius": 2, "isTrigger": true } } ] }
] })";

TEST_F(PhysicsSceneTest, RunnerNamesReachTheBody) {
  load(kScene);
  GameObject* player = engine_->findByName("Player");
  ASSERT_NE(player, nullptr);
  auto* rb = player->getComponent<Rigidbody>();
  ASSERT_NE(rb, nullptr);
  const TypeInfo* t = rb->type();
  for (const char* f : {"isKinematic", "useGravity", "velocity", "interpolation", "enabled"})
    EXPECT_NE(t->findField(f), nullptr) << f;
  // Reads through the type's field table instead of the getter, the way a caller that knows only
  // the name would.
  EXPECT_TRUE(t->findField("isKinematic")->get(rb).get<bool>());
  EXPECT_EQ(rb->interpolation(), RigidbodyInterpolation::Interpolate);
  EXPECT_NE(typeOf<CapsuleCollider>()->findField("direction"), nullptr);
  for (const TypeInfo* shape : {typeOf<BoxCollider>(), typeOf<SphereCollider>()})
    for (const char* f : {"enabled", "isTrigger"})
      EXPECT_NE(shape->findField(f), nullptr) << shape->name << "." << f;

  frames(20);
  EXPECT_NEAR(player->transform().position().y, 3, 1e-5f) << "kinematic: gravity does not move it";
  // The fall of 2 m takes about 0.64 s, or some 32 steps of 0.02 s. The 100 frames below leave
  // time to settle.
  rb->setIsKinematic(false);
  frames(100);
  EXPECT_NEAR(player->transform().position().y, 1, 0.03f) << "dynamic: fell onto the floor";
  // The first callback of the whole test, so the 20 kinematic frames must not have recorded any.
  EXPECT_EQ(take().front(), "Player contact-enter Floor");
}

TEST_F(PhysicsSceneTest, SpawnedCopiesAreBodiesOfTheirOwn) {
  load(kScene);
  GameObject* player = engine_->findByName("Player");
  // Changed before the spawn: the copy must take the player's present state, not the kinematic
  // flag written in the scene.
  player->getComponent<Rigidbody>()->setIsKinematic(false);
  // Five metres to the side is still over the floor, which reaches x = 10, and clear of the first
  // player.
  GameObject* copy = engine_->spawn(player, {5, 3, 0}, Quat{});
  auto* rb = copy->getComponent<Rigidbody>();
  EXPECT_FALSE(rb->isKinematic());
  EXPECT_NEAR(rb->mass(), 2, 1e-6f);
  frames(100);
  EXPECT_NEAR(copy->transform().position().x, 5, 1e-3f);
  EXPECT_NEAR(copy->transform().position().y, 1, 0.03f);
  EXPECT_NEAR(player->transform().position().y, 1, 0.03f);
}

TEST_F(PhysicsSceneTest, TriggerFlagSetByNameTakesEffect) {
  load(kScene);
  GameObject* sea = engine_->findByName("Sea");
  auto* shape = sea->getComponent<SphereCollider>();
  GameObject* player = engine_->findByName("Player");
  // Puts the player at the centre of the sea's sphere, so the overlap is certain.
  player->transform().setPosition({0, 0, 10});
  frames();
  EXPECT_EQ(withoutStays(take()), (std::vector<std::string>{"Player trigger-enter Sea"}));
  // Through the reflected field, as the runner's set does.
  shape->isTrigger = false;
  frames();
  // A kinematic body and a static shape make no contact.
  EXPECT_EQ(withoutStays(take()), (std::vector<std::string>{"Player trigger-exit Sea"}));
  RaycastHit hit;
  EXPECT_FALSE(world->raycast({0, 0, 20}, {0, 0, -1}, 5, 513, hit)) << "layer 2 stays out of 513";
}

// The second triangle names vertex 7 of a mesh with three. It is dropped with a message while the
// first is kept, and the other faulty shapes must not stop the scene from loading.
TEST_F(PhysicsSceneTest, BadShapeDataLogsAndGoesOn) {
  load(R"({ "objects": [
    { "name": "Level", "components": [ { "type": "MeshCollider",
        "fields": { "vertices": [[0,0,0],[1,0,0],[0,0,1]], "triangles": [0, 1, 2, 0, 1, 7] } } ] },
    { "name": "Empty", "components": [ { "type": "MeshCollider" } ] },
    { "name": "Pill", "position": [10, 0, 0], "components": [ { "type": "CapsuleCollider", "fields": { "direction": 5 } } ] }
  ] })");
  frames();
  EXPECT_TRUE(log_.contains("1 triangles refer to missing vertices"));
  EXPECT_TRUE(log_.contains("the mesh has no triangles"));
  EXPECT_TRUE(log_.contains("capsule direction 5"));
  RaycastHit hit;
  // At x = z = 0.2 the ray passes inside the remaining triangle, because x + z = 0.4 is below 1. A
  // hit proves that the good part of the mesh is in use.
  EXPECT_TRUE(world->raycast({0.2f, 1, 0.2f}, {0, -1, 0}, 5, hit));
  EXPECT_EQ(hit.object->name(), "Level");
}

}  // namespace
}  // namespace tw::test
