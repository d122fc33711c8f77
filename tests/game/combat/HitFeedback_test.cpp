// What the player sees of hits and score on the levels' own targets, for both
// games from one table: every damageable target flashes when hit and is
// drawn as before once the flash is over (a wrecked car keeps its wreck), a
// kill raises its score where the target was and the pop-up goes, the
// floating bar shows the health left and hides at full health and at death,
// and the camera shake shows in the drawn view.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "engine/core/Screen.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Camera.h"
#include "engine/render/FontAtlas.h"
#include "engine/render/FrameBuilder.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/UiBuilder.h"
#include "engine/standard/FloatingBar.h"
#include "engine/standard/ScorePopups.h"
#include "engine/ui/Canvas.h"
#include "game/actors/CiviliansAI.h"
#include "game/actors/DragonAI.h"
#include "game/actors/DragonHealth.h"
#include "game/actors/EnemyShark.h"
#include "game/actors/EnemyShooter.h"
#include "game/combat/CarDamage.h"
#include "game/combat/ShakeObject.h"
#include "support/PlayFixture.h"

namespace tw::game {
namespace {

template <class V>
class HitFeedbackTest : public test::PlayFixture<V> {
 protected:
  // A copy of a level's template, far from the level's own objects (or at `at`).
  GameObject* place(std::string_view kind, Vec3 at = {400, 30, 400}) {
    GameObject* t = this->templ(test::prefixed<V>(kind));
    EXPECT_NE(t, nullptr) << kind;
    return t ? this->engine_->spawn(t, at, Quat{}) : nullptr;
  }
  static std::vector<MeshRenderer*> renderers(GameObject* o) {
    return o->getComponentsInChildren<MeshRenderer>(true);
  }
  static bool anyLit(GameObject* o) {
    for (MeshRenderer* r : renderers(o))
      if (r->flash.a > 0) return true;
    return false;
  }
  static bool allLit(GameObject* o) {
    auto rs = renderers(o);
    return !rs.empty() &&
           std::all_of(rs.begin(), rs.end(), [](MeshRenderer* r) { return r->flash.a > 0; });
  }
};

TYPED_TEST_SUITE(HitFeedbackTest, test::Variants);

// A target of the levels: its template, the object the damage lands on, a
// hit that leaves it alive (none: every hit kills), a killing one, and
// whether the kill pays score.
template <class V>
struct Target {
  const char* kind;
  std::function<GameObject*(GameObject*)> damaged;  // from the placed copy
  std::function<void(GameObject*, float)> hit;
  float wound, kill;
  bool pays = true;
};

template <class V>
std::vector<Target<V>> targets() {
  auto self = [](GameObject* o) { return o; };
  auto carBody = [](GameObject* o) {
    for (Transform* c : o->transform().children())
      if (c->gameObject().template getComponent<CarDamageT<V>>()) return &c->gameObject();
    return static_cast<GameObject*>(nullptr);
  };
  std::vector<Target<V>> all = {
      {"Soldier", self,
       [](GameObject* o, float d) { o->getComponent<EnemyShooterT<V>>()->ReduceEnemyHealth(d); },
       50, 150},
      {"Dragon", self,
       [](GameObject* o, float d) { o->getComponent<DragonHealthT<V>>()->GetDamage(d); }, 20, 100},
      {"Shark", self, [](GameObject* o, float) { o->getComponent<EnemySharkT<V>>()->GetDamage(); },
       0, 1},
      {"MissionCar", carBody,
       [](GameObject* o, float d) { o->getComponent<CarDamageT<V>>()->ReduceCarHealth(d); }, 5, 20},
  };
  if constexpr (!isGameOne<V>)
    all.push_back({"Civilian", self,
                   [](GameObject* o, float) { o->getComponent<CiviliansAIT<V>>()->GetDamage(); },
                   50, 50, false});
  return all;
}

TYPED_TEST(HitFeedbackTest, EveryTargetFlashesWhenHitThenLooksAsBeforeAndAWreckStaysWrecked) {
  using V = TypeParam;
  for (const Target<V>& t : targets<V>()) {
    SCOPED_TRACE(t.kind);
    GameObject* placed = this->place(t.kind);
    ASSERT_NE(placed, nullptr);
    this->frames();
    GameObject* target = t.damaged(placed);
    ASSERT_NE(target, nullptr);
    EXPECT_FALSE(this->anyLit(target));
    if (t.wound > 0) {
      t.hit(target, t.wound);
      EXPECT_TRUE(this->allLit(target)) << "every part of the target flashes";
      this->runFor(0.2);
      EXPECT_FALSE(this->anyLit(target));
    }
    t.hit(target, t.kill);
    EXPECT_TRUE(this->allLit(target)) << "the killing hit flashes too";
    // What each part is drawn with once the kill has done its work (a car's
    // parts take the wreck's look at once).
    std::vector<std::pair<Ref<MeshRenderer>, const Material*>> looks;
    int wrecked = 0;
    const Material* wreck = nullptr;
    if (auto* damage = target->getComponent<CarDamageT<V>>())
      wreck = damage->destoryedMaterial.get();
    for (MeshRenderer* r : this->renderers(target)) {
      looks.emplace_back(r, r->material());
      wrecked += wreck && r->material() == wreck;
    }
    if (wreck) {
      EXPECT_GT(wrecked, 0);
    }
    Ref<GameObject> alive(target);
    this->frames(2);
    if (!alive) continue;  // the dragon is gone at once
    EXPECT_TRUE(this->anyLit(target)) << "still flashing " << this->dt_ * 2 << " s later";
    this->runFor(0.2);
    EXPECT_FALSE(this->anyLit(target));
    for (auto& [r, m] : looks) {
      if (r) {
        EXPECT_EQ(r->material(), m) << r->gameObject().name() << " drawn as before the flash ended";
      }
    }
  }
}

TYPED_TEST(HitFeedbackTest, AKillRaisesItsScoreWhereTheTargetWasThenThePopUpGoes) {
  using V = TypeParam;
  ScorePopups* pool = ScorePopups::current();
  ASSERT_NE(pool, nullptr) << "the level has a pop-up pool";
  for (const Target<V>& t : targets<V>()) {
    SCOPED_TRACE(t.kind);
    GameObject* placed = this->place(t.kind);
    this->frames();
    GameObject* target = t.damaged(placed);
    const Vec3 at = target->transform().position();
    if (t.wound > 0) {
      t.hit(target, t.wound);
      EXPECT_EQ(pool->liveCount(), 0) << "a wound pays nothing";
    }
    t.hit(target, t.kill);
    if (!t.pays) {
      EXPECT_EQ(pool->liveCount(), 0) << "a kill that pays nothing shows nothing";
      continue;
    }
    ASSERT_EQ(pool->liveCount(), 1);
    const auto& p = *std::find_if(pool->popups().begin(), pool->popups().end(),
                                  [](const auto& x) { return x.live; });
    EXPECT_EQ(p.text(), "+100");
    EXPECT_LT((p.at - at).length(), 1e-3f);
    this->runFor(pool->lifetime + 0.1);
    EXPECT_EQ(pool->liveCount(), 0);
  }
  // A scenery car pays nothing either.
  GameObject* parked = this->place("SceneryCar");
  this->frames();
  for (Transform* c : parked->transform().children())
    if (auto* d = c->gameObject().template getComponent<CarDamageT<V>>()) d->ReduceCarHealth(50);
  EXPECT_EQ(pool->liveCount(), 0);
}

TYPED_TEST(HitFeedbackTest, TheBarShowsTheHealthLeftAndHidesWhenFullOrDead) {
  using V = TypeParam;
  Screen::setSize(1280, 720);
  Camera* cam = Camera::main();
  ASSERT_NE(cam, nullptr);
  FontAtlas font;
  UiBuilder ui(font);
  RenderFrame f;
  f.width = 1280;
  f.height = 720;
  // The drawn width of the world-space bars' fill over their background's.
  auto drawnFill = [&]() -> float {
    f.clear();
    ui.build(f);
    const size_t screenOnly = f.ui.size();
    f.clear();
    ui.build(f, cam);  // the world's first, then the same screen
    if (f.ui.size() - screenOnly < 12) return -1;
    auto width = [&](size_t from) {
      float lo = 1e9f, hi = -1e9f;
      for (size_t i = from; i < from + 6; ++i) {
        lo = std::min(lo, f.ui[i].position.x);
        hi = std::max(hi, f.ui[i].position.x);
      }
      return hi - lo;
    };
    return width(6) / width(0);
  };
  struct Case {
    const char* kind;
    float hit, left;  // a hit, and the health left after it as a fraction
    std::function<void(GameObject*, float)> damage;
  } cases[] = {
      {"Soldier", 60, 0.6f,  // of 150
       [](GameObject* o, float d) { o->getComponent<EnemyShooterT<V>>()->ReduceEnemyHealth(d); }},
      {"Dragon", 30, 0.7f,  // of 100
       [](GameObject* o, float d) { o->getComponent<DragonHealthT<V>>()->GetDamage(d); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // On the ground 14 units ahead of the camera, where the camera sees its
    // bar over nothing in the way.
    const Transform& view = cam->transform();
    Vec3 at = view.position() + view.forward() * 14;
    RaycastHit ground;
    ASSERT_TRUE(this->engine_->template system<PhysicsWorld>().raycast(at + Vec3{0, 50, 0},
                                                                       {0, -1, 0}, 100, ground));
    at.y = ground.point.y;
    GameObject* o = this->place(c.kind, at);
    if (auto* ai = o->getComponent<DragonAIT<V>>()) ai->target.reset();  // stays where it is
    this->frames();
    auto* bar = o->getComponentInChildren<FloatingBar>();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->shown()) << "full";
    EXPECT_EQ(drawnFill(), -1) << "nothing in the world is drawn at full health";
    c.damage(o, c.hit);
    this->frames();
    ASSERT_TRUE(bar->shown());
    EXPECT_NEAR(bar->fraction(), c.left, 1e-4f);
    EXPECT_NEAR(drawnFill(), c.left, 0.02f);
    c.damage(o, 1000);
    this->frames();
    EXPECT_EQ(drawnFill(), -1) << "hidden at death";
  }
}

TYPED_TEST(HitFeedbackTest, TheShakeShowsInTheDrawnViewAndEndsWithIt) {
  using V = TypeParam;
  Camera* cam = Camera::main();
  ASSERT_NE(cam, nullptr);
  auto* shake = cam->gameObject().getComponent<ShakeObjectT<V>>();
  ASSERT_NE(shake, nullptr);
  FrameBuilder builder;
  RenderFrame f;
  // How far the drawn eye is from the camera's place after the frame's hooks.
  auto off = [&] {
    builder.build(*this->engine_, f, 1280, 720);
    return (f.views.back().eye - cam->transform().position()).length();
  };
  shake->ShakeCamera(0.2f, 0.4f);
  float most = 0;
  for (int i = 0; i < 15; ++i) {
    this->frames();
    float d = off();
    EXPECT_LE(d, 0.2f + 1e-4f);
    most = std::max(most, d);
  }
  if constexpr (isGameOne<V>)
    EXPECT_GT(most, 0.05f) << "the view shakes";
  else
    EXPECT_EQ(most, 0) << "game two's camera never shakes";
  this->runFor(0.3);
  EXPECT_EQ(off(), 0) << "the shake is over";
}

}  // namespace
}  // namespace tw::game
