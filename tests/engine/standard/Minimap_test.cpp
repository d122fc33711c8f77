// The map view model: icons around the player within the map's radius,
// north up, without hidden or removed items.
#include <gtest/gtest.h>

#include "engine/standard/Minimap.h"
#include "engine/standard/MinimapItem.h"
#include "support/EngineFixture.h"

namespace tw {
namespace {

class MinimapTest : public test::EngineFixture {
 protected:
  MinimapItem& item(Vec3 at, float yaw = 0) {
    GameObject* o = engine_->createObject("Marked");
    o->transform().setPosition(at);
    o->transform().setEulerAngles({0, yaw, 0});
    return *o->addComponent<MinimapItem>();
  }
};

TEST_F(MinimapTest, IconsWithinTheRadiusInMapCoordinatesWithTheirHeadings) {
  GameObject* player = engine_->createObject("Player");
  player->transform().setPosition({10, 0, 10});
  player->transform().setEulerAngles({0, 45, 0});
  auto* map = engine_->createObject("Map")->addComponent<Minimap>();
  map->player = &player->transform();
  map->radius = 50;
  auto& near = item({35, 3, 10}, 90);  // half the radius east
  auto& far = item({10, 0, 61});       // just outside
  auto& hidden = item({10, 0, 20});
  hidden.HideIcon();
  (void)far;
  frames();
  ASSERT_EQ(map->icons().size(), 1u);
  const MapIcon& i = map->icons()[0];
  EXPECT_EQ(i.object, &near.gameObject());
  EXPECT_NEAR(i.position.x, 0.5f, 1e-5f);
  EXPECT_NEAR(i.position.y, 0, 1e-5f);
  EXPECT_NEAR(i.heading, 90, 1e-3f);
  EXPECT_NEAR(map->playerHeading(), 45, 1e-3f);

  hidden.ShowIcon();
  engine_->destroy(&near.gameObject());
  frames();
  ASSERT_EQ(map->icons().size(), 1u);  // the removed one is gone, the shown one is in
  EXPECT_EQ(map->icons()[0].object, &hidden.gameObject());
  EXPECT_NEAR(map->icons()[0].position.y, 0.2f, 1e-5f);
}

TEST_F(MinimapTest, NoPlayerNoIcons) {
  auto* map = engine_->createObject("Map")->addComponent<Minimap>();
  item({1, 0, 1});
  frames();
  EXPECT_TRUE(map->icons().empty());
}

}  // namespace
}  // namespace tw
