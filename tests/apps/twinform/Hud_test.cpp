// The window's own overlays, rasterised from the triangles they hand the
// device: the minimap's icons where the map view model puts them, the
// player's arrow, the level's picture under them centred on the player, and
// the crosshair only while the cursor is locked; none while a panel holds
// the game.
#include <gtest/gtest.h>

#include "apps/twinform/Hud.h"
#include "engine/input/Input.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/standard/MapPainter.h"
#include "engine/standard/Minimap.h"
#include "engine/standard/MinimapItem.h"
#include "support/EngineFixture.h"
#include "support/render/Raster.h"

namespace tw::test {
namespace {

class HudTest : public EngineFixture {
 protected:
  Raster draw() {
    RenderFrame f;
    f.width = f.height = 400;
    UiBuilder ui(font_);
    hud_.draw(*engine_, f, ui, 0);
    Raster r(400, 400);
    for (size_t i = 0; i + 2 < f.ui.size(); i += 3)
      r.tri(f.ui[i].position, f.ui[i + 1].position, f.ui[i + 2].position, f.ui[i].color);
    return r;
  }
  FontAtlas font_;
  app::Hud hud_;
};

TEST_F(HudTest, TheMinimapShowsIconsAroundThePlayerAndTheCrosshairFollowsTheLock) {
  GameObject* player = engine_->createObject("Player");
  GameObject* map = engine_->createObject("Map");
  auto* mm = map->addComponent<Minimap>();
  mm->player = &player->transform();
  mm->radius = 10;
  GameObject* enemy = engine_->createObject("Soldier");
  enemy->setTag("Enemy");
  enemy->transform().setPosition({5, 0, 0});  // east, half the radius
  enemy->addComponent<MinimapItem>();
  GameObject* far = engine_->createObject("Far");
  far->transform().setPosition({0, 0, 50});  // beyond the radius
  far->addComponent<MinimapItem>();
  frames(2);
  ASSERT_FALSE(mm->icons().empty());
  Raster r = draw();
  // A map 0.28 of the short side in the top right corner, 2% in: centre
  // (336, 336), half size 56; the soldier half way to its east edge.
  Color soldier = r.at(364, 336);
  EXPECT_GT(soldier.r, 0.8f);
  EXPECT_LT(soldier.g, 0.4f);
  EXPECT_EQ(r.at(336, 337), Color::white()) << "the player's arrow in the middle";
  EXPECT_LT(r.at(300, 300).r, 0.3f) << "the map's ground";
  EXPECT_EQ(r.at(200, 200).a, 0) << "nothing in the middle of the screen";
  engine_->input().setCursorLocked(true);
  Raster locked = draw();
  EXPECT_GT(locked.at(207, 200).r, 0.9f) << "the crosshair's right arm";
  EXPECT_GT(locked.at(207, 200).a, 0.9f);
  EXPECT_EQ(locked.at(200, 200).a, 0) << "its gap";
  // A panel that holds the game (paused, won) shows without the overlays.
  for (float scale : {0.0f, 0.001f}) {
    engine_->time().setTimeScale(scale);
    Raster held = draw();
    EXPECT_EQ(held.at(207, 200).a, 0) << scale;
    EXPECT_EQ(held.at(364, 336).a, 0) << scale;
  }
  engine_->time().setTimeScale(1);
}

TEST_F(HudTest, UnderTheIconsTheLevelFromAboveCentredOnThePlayer) {
  GameObject* ground = engine_->createObject("Ground");
  ground->transform().setLocalScale({200, 1, 200});
  ground->addComponent<MeshRenderer>()->setPrimitive("box");
  GameObject* player = engine_->createObject("Player");
  player->transform().setPosition({30, 0, -10});
  auto* mm = engine_->createObject("Map")->addComponent<Minimap>();
  mm->player = &player->transform();
  mm->radius = 10;
  frames(2);
  RenderFrame f;
  f.width = f.height = 400;
  UiBuilder ui(font_);
  hud_.draw(*engine_, f, ui, 0);
  // The map's back, then the picture, then the arrow over it.
  ASSERT_EQ(f.uiBatches.size(), 3u);
  EXPECT_FALSE(f.uiBatches[0].texture);
  const UiBatch& picture = f.uiBatches[1];
  ASSERT_TRUE(picture.texture);
  EXPECT_FALSE(f.uiBatches[2].texture);
  // The picture fills the map's square (280..392 on this screen) with the
  // world from 10 m south west of the player to 10 m north east of it.
  const MapPicture expected = paintMap(*engine_);
  const Vec2 sw = expected.uvOf({20, -20}), ne = expected.uvOf({40, 0});
  ASSERT_EQ(picture.vertexCount, 6u);
  for (uint32_t i = 0; i < 6; ++i) {
    const UiVertex& v = f.ui[picture.firstVertex + i];
    const bool west = v.position.x < 336, south = v.position.y < 336;
    EXPECT_FLOAT_EQ(v.position.x, west ? 280 : 392);
    EXPECT_FLOAT_EQ(v.position.y, south ? 280 : 392);
    EXPECT_NEAR(v.uv.x, west ? sw.x : ne.x, 1e-5f);
    EXPECT_NEAR(v.uv.y, south ? sw.y : ne.y, 1e-5f) << "v runs from the north";
  }
  // Painted once: the next frames draw the same picture.
  const Texture* first = picture.texture.get();
  RenderFrame g;
  g.width = g.height = 400;
  hud_.draw(*engine_, g, ui, 1);
  ASSERT_EQ(g.uiBatches.size(), 3u);
  EXPECT_EQ(g.uiBatches[1].texture.get(), first);
}

}  // namespace
}  // namespace tw::test
