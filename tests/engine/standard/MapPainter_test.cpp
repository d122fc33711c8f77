// The map's picture of a level from above: surfaces in their colours where
// they lie, north up and east right, higher ones over lower ones, glass over
// what is under it, and nothing of what moves, has an icon, glows or is off.
#include "engine/standard/MapPainter.h"

#include <gtest/gtest.h>

#include "engine/animation/Animator.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/standard/MinimapItem.h"
#include "support/EngineFixture.h"

namespace tw {
namespace {

class MapPainterTest : public test::EngineFixture {
 protected:
  std::shared_ptr<Material> material(Color c, Material::Blend blend = Material::Blend::Opaque) {
    auto m = std::make_shared<Material>("m");
    m->color = c;
    m->blend = blend;
    return m;
  }
  // A box of `size` whose top is at `top`, centred on (x, z).
  GameObject* box(const char* name, float x, float z, Vec3 size, float top,
                  std::shared_ptr<Material> m, Transform* parent = nullptr) {
    GameObject* o = engine_->createObject(name, parent);
    o->transform().setPosition({x, top - size.y / 2, z});
    o->transform().setLocalScale(size);
    auto* r = o->addComponent<MeshRenderer>();
    r->setPrimitive("box");
    r->setMaterial(m);
    return o;
  }
  // The colour of the picture under the world point (x, z).
  static Color at(const MapPicture& p, float x, float z) {
    const Vec2 uv = p.uvOf({x, z});
    const int px = static_cast<int>(uv.x * static_cast<float>(p.texture->width()));
    const int py = static_cast<int>(uv.y * static_cast<float>(p.texture->height()));
    const uint32_t v = p.texture->pixel(px, py);
    auto ch = [&](int shift) { return static_cast<float>((v >> shift) & 0xff) / 255; };
    return {ch(24), ch(16), ch(8), ch(0)};
  }
};

const Color kGrass{0.2f, 0.7f, 0.2f, 1}, kRoad{0.4f, 0.4f, 0.4f, 1}, kRoof{0.9f, 0.1f, 0.1f, 1};

TEST_F(MapPainterTest, StillSurfacesSeenFromAboveNorthUp) {
  box("Ground", 0, 0, {100, 1, 100}, 0, material(kGrass));
  box("Road", 0, 0, {100, 0.1f, 8}, 0.05f, material(kRoad));  // east to west
  box("Tower", 20, 30, {10, 20, 10}, 20, material(kRoof));    // north east
  box("Sea", -30, -30, {20, 1, 20}, 0.2f, material({0, 0, 1, 0.5f}, Material::Blend::Alpha));
  box("Glow", 30, -30, {10, 1, 10}, 3, material({1, 1, 0, 1}, Material::Blend::Additive));
  GameObject* car = box("Car", -30, 0, {4, 2, 8}, 2, material({0, 0, 1, 1}));
  car->addComponent<Rigidbody>();
  GameObject* soldier = engine_->createObject("Soldier");
  soldier->transform().setPosition({0, 0, 30});
  soldier->addComponent<MinimapItem>();
  box("Helmet", 0, 30, {2, 2, 2}, 2, material({1, 0, 1, 1}), &soldier->transform());
  GameObject* walker = engine_->createObject("Walker");
  walker->addComponent<Animator>();
  box("Body", 30, 30, {2, 2, 2}, 2, material({1, 0, 1, 1}), &walker->transform());
  box("Hidden", -20, 20, {6, 6, 6}, 6, material({1, 1, 1, 1}))->setActive(false);
  frames();

  MapPicture p = paintMap(*engine_, 256);
  ASSERT_TRUE(p.texture);
  EXPECT_LE(std::max(p.texture->width(), p.texture->height()), 256);
  EXPECT_NEAR(p.min.x, -50, 1) << "the picture spans the surfaces";
  EXPECT_NEAR(p.max.y, 50, 1);
  // North is up: the tower (z 30) lies in the picture's upper half, east right.
  const Vec2 tower = p.uvOf({20, 30});
  EXPECT_GT(tower.x, 0.5f);
  EXPECT_LT(tower.y, 0.5f);

  struct Case {
    const char* what;
    float x, z;
    Color want;
  } cases[] = {
      {"grass", 10, -15, kGrass},
      {"the road over the grass", 10, 0, kRoad},
      {"the tower's roof", 20, 30, kRoof},
      {"no car: the road under it", -30, 0, kRoad},
      {"no soldier with an icon", 0, 30, kGrass},
      {"no animated figure", 30, 30, kGrass},
      {"no glow", 30, -30, kGrass},
      {"nothing inactive", -20, 20, kGrass},
      {"water over the grass", -30, -30, {0.1f, 0.35f, 0.6f, 1}},
  };
  for (const Case& c : cases) {
    Color got = at(p, c.x, c.z);
    EXPECT_NEAR(got.r, c.want.r, 0.05f) << c.what;
    EXPECT_NEAR(got.g, c.want.g, 0.05f) << c.what;
    EXPECT_NEAR(got.b, c.want.b, 0.05f) << c.what;
    EXPECT_EQ(got.a, 1) << c.what;
  }
  // The edge stays clear, so that a window past it shows the map's ground.
  EXPECT_EQ(p.texture->pixel(0, 0) & 0xff, 0u);
  EXPECT_EQ(p.texture->pixel(p.texture->width() - 1, p.texture->height() / 2) & 0xff, 0u);
}

TEST_F(MapPainterTest, NothingToPaintGivesNoPicture) {
  GameObject* car = box("Car", 0, 0, {4, 2, 8}, 2, material({0, 0, 1, 1}));
  car->addComponent<Rigidbody>();
  frames();
  EXPECT_FALSE(paintMap(*engine_).texture);
}

}  // namespace
}  // namespace tw
