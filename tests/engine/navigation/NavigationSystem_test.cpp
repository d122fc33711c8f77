// The navigation mesh: built from scene data at scene loads, rebuilt when
// the surfaces change, missing or bad meshes reported once.
#include <cmath>
#include <limits>

#include "NavFixture.h"
#include "engine/scene/ContentSource.h"

namespace tw {
namespace {

using test::NavFixture;

// A 20 × 20 floor as two baked triangles of opposite winding, a block in
// the middle, and an agent sent across it.
constexpr const char* kBakedScene = R"({"objects": [
  {"name": "Ground", "components": [{"type": "NavMeshSurface", "fields": {
     "triangles": [[-10, 0, -10], [-10, 0, 10], [10, 0, 10],
                   [-10, 0, -10], [10, 0, -10], [10, 0, 10]],
     "obstacles": [[0, 1, 0], [2, 2, 6]]}}]},
  {"name": "Walker", "position": [-8, 0, 0], "components": [{"type": "NavMeshAgent", "fields": {
     "speed": 5, "destination": [8, 0, 0]}}]}
]})";

// The deck gets its height from the object's position and its shape from a size instead of baked
// triangles. Since it has nothing at y = 0, a query there tells this scene's mesh from the one
// built for the baked floor.
constexpr const char* kHighScene = R"({"objects": [
  {"name": "Deck", "position": [0, 5, 0], "components": [{"type": "NavMeshSurface", "fields": {
     "size": [20, 0, 20]}}]},
  {"name": "Walker", "position": [-8, 5, 0], "components": [{"type": "NavMeshAgent", "fields": {
     "destination": [8, 5, 3]}}]}
]})";

// Neither object carries a surface. There are two agents, so an error logged per agent would show
// as a count above one.
constexpr const char* kEmptyScene = R"({"objects": [
  {"name": "Walker", "position": [-8, 0, 0], "components": [{"type": "NavMeshAgent", "fields": {
     "destination": [8, 0, 0]}}]},
  {"name": "Other", "position": [-8, 0, 3], "components": [{"type": "NavMeshAgent"}]}
]})";

// Only walls: nothing to stand on.
constexpr const char* kWallsScene = R"({"objects": [
  {"name": "Wall", "components": [{"type": "NavMeshSurface", "fields": {
     "triangles": [[0, 0, 0], [0, 5, 0], [0, 5, 10], [0, 0, 0], [0, 5, 10], [0, 0, 10]]}}]},
  {"name": "Walker", "position": [1, 0, 1], "components": [{"type": "NavMeshAgent", "fields": {
     "destination": [1, 0, 8]}}]}
]})";

class NavigationSystemTest : public NavFixture {
 protected:
  // Call this before a load by name: a scene named "Baked" is found as scenes/Baked.json in the
  // folder written here.
  void useScenes() {
    std::string dir = writeContent({{"scenes/Baked.json", kBakedScene},
                                    {"scenes/High.json", kHighScene},
                                    {"scenes/Empty.json", kEmptyScene},
                                    {"scenes/Walls.json", kWallsScene}});
    engine_->setMainContent(std::make_unique<FolderSource>(dir));
  }
  // Looks the agent up again at each call, so a test that has loaded another scene gets that
  // scene's walker instead of a pointer from the old one. Null when the object or its agent is
  // absent.
  NavMeshAgent* walker() {
    GameObject* o = engine_->findByName("Walker");
    return o ? o->getComponent<NavMeshAgent>() : nullptr;
  }
};

// The two triangles share the diagonal from (-10, -10) to (10, 10). The walk starts at (-8, 0) in
// one and ends at (8, 0) in the other, so a builder that kept only one winding would leave an end
// of the path off the mesh.
TEST_F(NavigationSystemTest, SceneDataBuildsTheMeshAndTheAgentWalksAroundTheBlock) {
  useScenes();
  ASSERT_TRUE(engine_->loadSceneNow("Baked"));
  NavMeshAgent* a = walker();
  ASSERT_NE(a, nullptr);
  float widest = 0;
  ASSERT_TRUE(runUntil(
      [&] {
        Vec3 p = pos(a);
        // The block is 2 wide in x, from -1 to 1. Only positions beside it count, so a wide swing
        // elsewhere on the floor cannot pass for a detour.
        if (std::fabs(p.x) < 1.5f) widest = std::max(widest, std::fabs(p.z));
        return arrived(a);
      },
      20));
  EXPECT_GT(nav().polygonCount(), 0);
  EXPECT_LT(flatDistance(pos(a), {8, 0, 0}), 0.1f);
  EXPECT_GT(widest, 3);  // the block spans z in [-3, 3]
  EXPECT_EQ(log_.count(LogLevel::Error), 0);
}

TEST_F(NavigationSystemTest, ASceneLoadRebuildsTheMeshFromTheNewScenesSurfaces) {
  useScenes();
  ASSERT_TRUE(engine_->loadSceneNow("Baked"));
  frames(10);
  ASSERT_TRUE(engine_->loadScene("High"));
  // Unlike loadSceneNow, loadScene is followed by a frame step before the new scene's walker is
  // looked up.
  frames();
  NavMeshAgent* a = walker();
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(runUntil([&] { return arrived(a); }, 20));
  EXPECT_NEAR(pos(a).y, 5, 0.2f);
  EXPECT_LT(flatDistance(pos(a), {8, 5, 3}), 0.1f);
  // Nothing of the old floor is left to walk on.
  Vec3 hit;
  EXPECT_FALSE(nav().samplePosition({0, 0, 0}, 1, hit));
  // The deck at y = 5 is 0.3 away from this point, within the reach of 1. The point at y = 0 above
  // is 5 away, so only leftover floor could answer it.
  EXPECT_TRUE(nav().samplePosition({0, 5.3f, 0}, 1, hit));
}

TEST_F(NavigationSystemTest, AgentsWithoutAMeshLogOneErrorPerSceneLoadAndStandStill) {
  useScenes();
  ASSERT_TRUE(engine_->loadSceneNow("Empty"));
  frames(50);
  EXPECT_EQ(errorsContaining("no navigation mesh"), 1);
  // Compared exactly, not within a tolerance: an agent without a mesh must not drift at all.
  EXPECT_EQ(pos(walker()), (Vec3{-8, 0, 0}));
  EXPECT_FALSE(walker()->isOnNavMesh());
  // The destination from the scene data stays pending instead of being given up.
  EXPECT_TRUE(walker()->pathPending());

  // Loading the same scene again must report again, so the count goes from 1 to 2: the report is
  // remembered per load, not per run or per scene name.
  ASSERT_TRUE(engine_->loadScene("Empty"));
  frames(50);
  EXPECT_EQ(errorsContaining("no navigation mesh"), 2);

  ASSERT_TRUE(engine_->loadScene("Baked"));
  ASSERT_TRUE(runUntil([&] { return arrived(walker()); }, 20));
  EXPECT_EQ(errorsContaining("no navigation mesh"), 2);
}

// Both triangles lie in the plane x = 0, so a surface exists but is vertical everywhere. The total
// of one error also shows that the message for a missing mesh is not logged on top of this one.
TEST_F(NavigationSystemTest, SurfacesWithNothingWalkableLogOneErrorAndAgentsStandStill) {
  useScenes();
  ASSERT_TRUE(engine_->loadSceneNow("Walls"));
  frames(50);
  EXPECT_EQ(log_.count(LogLevel::Error), 1);
  EXPECT_EQ(errorsContaining("no walkable area"), 1);
  EXPECT_EQ(pos(walker()), (Vec3{1, 0, 1}));
  EXPECT_FALSE(nav().hasMesh());
}

TEST_F(NavigationSystemTest, MalformedTrianglesAreLeftOutWithOneWarning) {
  NavMeshSurface* s = floor(0, 0);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  s->triangles = {{-10, 0, -10}, {-10, 0, 10}, {10, 0, 10},   // good
                  {-10, 0, -10}, {10, 0, 10},  {10, 0, -10},  // good
                  {nan, 0, 0},   {1, 0, 1},    {2, 0, 0},     // bad corner
                  {5, 0, 5}};                                 // a stray corner
  // Obstacles come in pairs of centre and size, so one entry is half a pair. Together with the NaN
  // corner and the tenth, unpaired corner this makes three defects, which must share one warning.
  s->obstacles = {{0, 0, 0}};                                 // a centre without a size
  NavMeshAgent* a = agent({-8, 0, -8});
  a->setDestination({8, 0, 8});
  ASSERT_TRUE(runUntil([&] { return arrived(a); }, 20));
  EXPECT_LT(flatDistance(pos(a), {8, 0, 8}), 0.1f);
  int warnings = 0;
  // Filtered by level and text, so unrelated warnings do not disturb the count.
  for (auto& l : log_.lines())
    if (l.level == LogLevel::Warning && l.text.find("malformed") != std::string::npos) ++warnings;
  EXPECT_EQ(warnings, 1);
  EXPECT_EQ(log_.count(LogLevel::Error), 0);
}

TEST_F(NavigationSystemTest, DisablingTheOnlySurfaceDropsTheMeshAndEnablingItAgainRebuilds) {
  NavMeshSurface* s = floor(30, 10);
  NavMeshAgent* a = agent({-12, 0, 0});
  a->setDestination({12, 0, 0});
  frames(20);
  ASSERT_TRUE(nav().hasMesh());
  s->setEnabled(false);
  frames();
  EXPECT_FALSE(nav().hasMesh());
  // Read after the step that drops the mesh, so movement within that step does not count.
  Vec3 stood = pos(a);
  frames(20);
  EXPECT_EQ(pos(a), stood);
  // No new destination is set: the agent must keep the old one while there is no mesh and resume
  // once it is rebuilt.
  s->setEnabled(true);
  ASSERT_TRUE(runUntil([&] { return arrived(a); }, 20));
  EXPECT_LT(flatDistance(pos(a), {12, 0, 0}), 0.1f);
}

struct StepCase {
  float height;
  bool climbable;
};

class StepTest : public NavFixture, public ::testing::WithParamInterface<StepCase> {};

// A floor at y = 0 for x < 0 and a raised block for x > 0; the agent's
// maximum climb is 0.4.
TEST_P(StepTest, AStepIsWalkedUpOnlyWithinTheMaximumClimb) {
  const StepCase c = GetParam();
  NavMeshSurface* low = floor(0, 0);
  low->size = {10, 0, 10};
  low->center = {-5, 0, 0};
  NavMeshSurface* high = floor(0, 0);
  high->size = {10, c.height, 10};
  // A box centred at half its height spans y from 0 to that height: 0.35 high with its centre at
  // 0.175 has its top at 0.35. The two surfaces meet at x = 0.
  high->center = {5, c.height / 2, 0};
  NavMeshAgent* a = agent({-5, 0, 0});
  a->setDestination({5, c.height, 0});
  // Arrival is expected in both cases. An agent that cannot climb ends at a point it can reach, so
  // only its position tells the cases apart.
  ASSERT_TRUE(runUntil([&] { return arrived(a); }, 20));
  if (c.climbable) {
    EXPECT_LT(flatDistance(pos(a), {5, 0, 0}), 0.1f);
    EXPECT_NEAR(pos(a).y, c.height, 0.15f);
  } else {
    EXPECT_LT(pos(a).x, 0.0f);
    EXPECT_NEAR(pos(a).y, 0, 0.15f);
  }
}

INSTANTIATE_TEST_SUITE_P(Heights, StepTest,
                         ::testing::Values(StepCase{0.2f, true}, StepCase{0.35f, true},
                                           StepCase{1.0f, false}, StepCase{3.0f, false}));

// Names the headless runner uses.
class NullResolver : public RefResolver {
 public:
  // The comma expression sets the error first and then yields null. The fields set below take
  // plain numbers, arrays and booleans, so a lookup through this resolver would surface as a
  // failed set.
  GameObject* object(const json&, std::string& err) override { return err = "none", nullptr; }
  GameObject* templ(const json&, std::string& err) override { return err = "none", nullptr; }
  std::shared_ptr<Asset> asset(std::string_view, const json&, std::string& err) override {
    return err = "none", nullptr;
  }
};

TEST_F(NavigationSystemTest, RunnerFieldsDriveTheAgent) {
  floor(30, 10);
  NavMeshAgent* a = agent({-12, 0, 0});
  const TypeInfo* t = TypeRegistry::instance().find("NavMeshAgent");
  ASSERT_NE(t, nullptr);
  auto field = [&](const char* name) {
    // A field may belong to a base type, so the search climbs from the agent's type until one has
    // the name.
    for (const TypeInfo* x = t; x; x = x->base)
      if (const FieldInfo* f = x->findField(name)) return f;
    ADD_FAILURE() << "no field " << name;
    // The cast gives both returns of the lambda the same type; a bare nullptr would break its
    // return type deduction.
    return static_cast<const FieldInfo*>(nullptr);
  };
  NullResolver r;
  std::string err;
  ASSERT_TRUE(field("destination")->set(a, json::array({12, 0, 0}), r, err)) << err;
  ASSERT_TRUE(field("speed")->set(a, 6, r, err)) << err;
  frames(60);
  // The way is 24 long and takes 4 s at speed 6, so the agent must still be under way when its
  // velocity is read.
  EXPECT_NEAR(a->velocity().length(), 6, 0.1f);
  ASSERT_TRUE(field("isStopped")->set(a, true, r, err)) << err;
  frames(2);
  EXPECT_EQ(field("velocity")->get(a), json::array({0.0f, 0.0f, 0.0f}));
  ASSERT_TRUE(field("enabled")->set(a, false, r, err)) << err;
  EXPECT_FALSE(a->enabled());
  // Stopping and disabling must not discard the order: destination and path are still readable
  // afterwards.
  EXPECT_EQ(field("destination")->get(a)[0].get<float>(), 12.0f);
  EXPECT_TRUE(field("hasPath")->get(a).get<bool>());
}

}  // namespace
}  // namespace tw
