// The window's own overlays, rasterised from the triangles they hand the
// device: the minimap's icons where the map view model puts them, the
// player's arrow, and the crosshair only while the cursor is locked; none
// while a panel holds the game.
#include <gtest/gtest.h>

#include "apps/twinform/Hud.h"
#include "engine/input/Input.h"
#include "engine/scene/GameObject.h"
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

}  // namespace
}  // namespace tw::test
