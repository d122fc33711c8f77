// The edge of the playable area in both games' play scenes: walls that the
// robot, the shark and (game two) the airplane cannot pass, drawn on the map
// picture, and the way back to the nearest spawn point for a player that
// ends up outside or far below the ground anyway.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/input/Input.h"
#include "engine/render/Texture.h"
#include "engine/standard/MapPainter.h"
#include "game/level/WorldEdge.h"
#include "game/player/PlaneController.h"
#include "game/player/PlayerController.h"
#include "support/PlayFixture.h"

namespace tw::game {
namespace {

template <class V>
class WorldEdgeTest : public test::PlayFixture<V> {
 protected:
  GameObject* player() { return this->find("PlayerRig/Player"); }
  Rigidbody& body() { return *player()->template getComponent<Rigidbody>(); }
  WorldEdgeT<V>& edge() { return *this->find("Ground")->template getComponent<WorldEdgeT<V>>(); }
  Vec3 spawn(int i) {
    return this->find("SpawnPoints/Spawn" + std::to_string(i))->transform().position();
  }
  int putBack() const { return this->logLines("left the playable area"); }
  // Faces the player along +x (east, towards the edge) from `at`.
  void placeFacingEast(Vec3 at) {
    body().teleport(at, Quat::euler({0, 90, 0}));
    body().setVelocity({});
    this->frames();
  }
};
TYPED_TEST_SUITE(WorldEdgeTest, test::Variants);

TYPED_TEST(WorldEdgeTest, TheAreaIsTheGroundsExtent) {
  EXPECT_EQ(this->edge().areaMin().x, -200);
  EXPECT_EQ(this->edge().areaMax().x, 200);
  EXPECT_EQ(this->edge().areaMin().z, -200);
  EXPECT_EQ(this->edge().areaMax().z, 200);
  EXPECT_EQ(this->edge().areaMin().y, 0);
}

TYPED_TEST(WorldEdgeTest, APlayerOutsideOrFarBelowIsPutBackAtTheNearestSpawnPoint) {
  struct Case {
    const char* what;
    Vec3 at;
    int spawn;  // the nearest spawn point
  };
  const Case cases[] = {
      {"east, past the wall", {260, 1, -20}, 3},
      {"north-west, far out", {-900, 50, 900}, 0},
      {"far below the ground", {12, -80, -9}, 1},
      {"over the lid", {30, 500, -30}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    this->log_.clear();
    const float health = this->gm().playerHealth;
    this->body().teleport(c.at);
    this->body().setVelocity({0, -30, 0});
    this->frames(3);
    Vec3 p = this->player()->transform().position();
    EXPECT_LT(Vec3::distance(p, this->spawn(c.spawn)), 0.5f);
    EXPECT_LT(this->body().velocity().length(), 2.0f);
    EXPECT_EQ(this->putBack(), 1);
    // The mission goes on.
    EXPECT_EQ(this->gm().playerHealth, health);
    EXPECT_FALSE(this->gm().gameOver);
  }
  // Inside, near the edge and a little under the ground's top: nothing.
  this->log_.clear();
  this->body().teleport({195, 0.1f, 195});
  this->frames(2);
  EXPECT_EQ(this->putBack(), 0);
}

TYPED_TEST(WorldEdgeTest, TheRobotWalksIntoTheWallAndStaysInside) {
  this->placeFacingEast({188, 0.1f, 5});
  this->runFor(1.5);  // the follow camera settles behind the robot
  this->log_.clear();
  this->engine_->input().virtualInput().setAxis("Vertical", 1);
  this->runFor(6);
  this->engine_->input().virtualInput().setAxis("Vertical", 0);
  Vec3 p = this->player()->transform().position();
  EXPECT_GT(p.x, 195) << "it walked to the wall";
  EXPECT_LT(p.x, 200.5f) << "and no further";
  EXPECT_EQ(this->putBack(), 0);
}

TYPED_TEST(WorldEdgeTest, TheFlyingFormsAtFullThrottleStayInside) {
  using V = TypeParam;
  auto& robot = *this->player()->template getComponent<PlayerControllerT<V>>();
  auto& plane = *this->player()->template getComponent<PlaneControllerT<V>>();
  struct Form {
    const char* name;
    bool airplane;
  };
  for (Form f : {Form{"shark", false}, Form{"airplane", true}}) {
    if (f.airplane && isGameOne<V>) continue;
    SCOPED_TRACE(f.name);
    if constexpr (isGameOne<V>) {
      robot.PlaneTransform();
    } else if (f.airplane) {
      robot.AirplaneTransform();
    } else {
      robot.SharkTransform();
    }
    this->runFor(5.6);
    ASSERT_TRUE(plane.enabled());
    this->placeFacingEast({150, 20, 0});
    this->log_.clear();
    plane.PlaneForward(1);
    this->runFor(15);
    Vec3 p = this->player()->transform().position();
    EXPECT_LT(p.x, 201) << "the wall holds";
    EXPECT_GT(p.x, 180) << "it flew to the wall";
    EXPECT_EQ(this->putBack(), 0);
    plane.PlaneForward(0);
    if (f.airplane) {
      if constexpr (!isGameOne<V>) plane.RobotTransformPlane();
    } else {
      plane.RobotTransform();
    }
    this->runFor(8.5);
    ASSERT_TRUE(robot.enabled());
  }
}

// The band along the edge shows on the map's picture, in its own colour.
TYPED_TEST(WorldEdgeTest, TheMapPictureShowsTheEdge) {
  MapPicture pic = paintMap(*this->engine_, 512);
  ASSERT_TRUE(pic.texture);
  EXPECT_LE(pic.min.x, -200);
  EXPECT_GE(pic.max.x, 200);
  const Texture& t = *pic.texture;
  auto pixel = [&](Vec2 xz) {
    Vec2 uv = pic.uvOf(xz);
    int x = std::clamp(static_cast<int>(uv.x * t.width()), 0, t.width() - 1);
    int y = std::clamp(static_cast<int>(uv.y * t.height()), 0, t.height() - 1);
    const uint8_t* px = t.pixels().data() + (static_cast<size_t>(y) * t.width() + x) * 4;
    return std::array<int, 4>{px[0], px[1], px[2], px[3]};
  };
  for (Vec2 at : {Vec2{205, 0}, Vec2{-205, 30}, Vec2{20, 205}, Vec2{-40, -205}}) {
    auto c = pixel(at);
    EXPECT_GT(c[3], 0) << at.x << "," << at.y;
    EXPECT_GT(c[0], c[2] + 60) << at.x << "," << at.y << ": orange, not the ground or the sea";
  }
}

}  // namespace
}  // namespace tw::game
