// The on-screen controls of the shipped play scenes, in every form of both
// games, on a landscape and on portrait phones: no two controls a finger can
// take (buttons, sliders, sticks, virtual buttons) shown at once lie over
// each other, so each of them can be tapped, and the HUD's bars, texts and
// map stand clear of each other and of the controls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Screen.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiEventSystem.h"
#include "engine/ui/VirtualButton.h"
#include "engine/ui/VirtualJoystick.h"
#include "game/player/PlaneController.h"
#include "game/player/PlayerController.h"
#include "support/PlayFixture.h"

namespace tw::game {
namespace {

// Where a control takes taps on the screen: a disc for the round sprites
// (they take taps on their disc only), else its rectangle.
struct Area {
  std::string path;
  std::string input;  // a virtual button's name: two of one name at one place are one control
  Vec2 min, max;
  bool round = false;
  Vec2 centre() const { return (min + max) * 0.5f; }
  float radius() const { return std::min(max.x - min.x, max.y - min.y) * 0.5f; }
};

bool overlap(const Area& a, const Area& b) {
  constexpr float kSlack = 0.5f;  // pixels: touching edges do not count
  if (a.round && b.round)
    return (a.centre() - b.centre()).length() < a.radius() + b.radius() - kSlack;
  if (a.round || b.round) {
    const Area& c = a.round ? a : b;
    const Area& r = a.round ? b : a;
    Vec2 p = c.centre();
    Vec2 q{std::clamp(p.x, r.min.x, r.max.x), std::clamp(p.y, r.min.y, r.max.y)};
    return (p - q).length() < c.radius() - kSlack;
  }
  return a.min.x < b.max.x - kSlack && b.min.x < a.max.x - kSlack && a.min.y < b.max.y - kSlack &&
         b.min.y < a.max.y - kSlack;
}

Area areaOf(GameObject& o) {
  Area a;
  a.path = o.path();
  Vec3 c[4];
  o.getComponent<RectTransform>()->worldCorners(c);
  a.min = {std::min(c[0].x, c[2].x), std::min(c[0].y, c[2].y)};
  a.max = {std::max(c[0].x, c[2].x), std::max(c[0].y, c[2].y)};
  if (auto* img = o.getComponent<Image>())
    a.round = img->hitAlphaThreshold > 0 && img->sprite.get();
  return a;
}

template <class V>
class ControlLayoutTest : public test::PlayFixture<V> {
 protected:
  void TearDown() override {
    Screen::setSize(1280, 720);
    test::PlayFixture<V>::TearDown();
  }
  GameObject* player() { return this->find("PlayerRig/Player"); }
  PlayerControllerT<V>& robot() { return *player()->template getComponent<PlayerControllerT<V>>(); }
  PlaneControllerT<V>& plane() { return *player()->template getComponent<PlaneControllerT<V>>(); }

  // Every control a finger can take that is shown now.
  std::vector<Area> controls() {
    std::vector<Area> out;
    this->engine_->forEachObject([&](GameObject& o) {
      if (!o.activeInHierarchy() || !o.getComponent<RectTransform>()) return;
      auto* b = o.getComponent<Button>();
      auto* s = o.getComponent<Slider>();
      auto* v = o.getComponent<VirtualButton>();
      auto* j = o.getComponent<VirtualJoystick>();
      if (b && b->isInteractable()) out.push_back(areaOf(o));
      if (s && s->isInteractable()) out.push_back(areaOf(o));
      if (v && v->isActiveAndEnabled()) {
        out.push_back(areaOf(o));
        out.back().input = v->buttonName;
      }
      if (j && j->isActiveAndEnabled()) {
        // The stick takes its ring: what the player sees of it.
        Area a = areaOf(o);
        if (GameObject* ring = this->engine_->findByName(o.name() + "Ring")) {
          Area r = areaOf(*ring);
          a.min = r.min, a.max = r.max;
        }
        a.round = true;
        out.push_back(a);
      }
    });
    return out;
  }
  // The HUD's own shown elements that are not decoration: its bars, texts,
  // buttons and the map (what a player reads or taps).
  std::vector<Area> hud() {
    std::vector<Area> out;
    GameObject* h = this->find("Canvas/HUD");
    if (!h) return out;
    for (Transform* t : h->transform().children()) {
      GameObject& o = t->gameObject();
      if (!o.activeInHierarchy() || o.name().find("Track") != std::string::npos) continue;
      if (o.name().rfind("GunLevel", 0) == 0 || o.name().rfind("HealthLevel", 0) == 0) continue;
      out.push_back(areaOf(o));
    }
    return out;
  }

  void expectApart(const std::vector<Area>& areas, const std::string& what) {
    for (size_t i = 0; i < areas.size(); ++i)
      for (size_t k = i + 1; k < areas.size(); ++k) {
        const Area &a = areas[i], &b = areas[k];
        if (!a.input.empty() && a.input == b.input && (a.min - b.min).length() < 1 &&
            (a.max - b.max).length() < 1)
          continue;  // one virtual button drawn by the level and by the form: one control
        EXPECT_FALSE(overlap(a, b)) << what << ": " << a.path << " and " << b.path;
      }
  }

  void checkNow(const std::string& form) {
    for (auto [w, h] :
         {std::pair{1280, 720}, std::pair{720, 1280}, std::pair{405, 720}, std::pair{720, 1560}}) {
      Screen::setSize(w, h);
      this->frames(2);
      std::string what = form + " at " + std::to_string(w) + "x" + std::to_string(h);
      std::vector<Area> c = controls();
      EXPECT_GE(c.size(), 4u) << what;
      // Every control lies on the screen.
      for (const Area& a : c)
        EXPECT_TRUE(a.min.x >= -1 && a.min.y >= -1 && a.max.x <= w + 1 && a.max.y <= h + 1)
            << what << ": " << a.path << " leaves the screen";
      expectApart(c, what);
      std::vector<Area> all = hud();
      for (const Area& a : c)
        if (a.path.find("Canvas/HUD/") == std::string::npos) all.push_back(a);
      expectApart(all, what + " (with the HUD)");
    }
    Screen::setSize(1280, 720);
    this->frames(2);
  }
};
TYPED_TEST_SUITE(ControlLayoutTest, test::Variants);

TYPED_TEST(ControlLayoutTest, NoTwoControlsShownAtOnceOverlapInAnyFormOrOrientation) {
  using V = TypeParam;
  this->runFor(2.5);
  this->checkNow("robot");
  this->robot().GroundShootingMode();
  this->frames(2);
  this->checkNow("robot aiming");
  this->robot().GroundShootingMode();
  this->runFor(2.5);
  if constexpr (isGameOne<V>) {
    this->robot().PlaneTransform();
  } else {
    this->robot().SharkTransform();
  }
  this->runFor(1);
  this->checkNow("robot turning into the shark");
  this->runFor(7.5);  // the shark, its robot button shown
  ASSERT_TRUE(this->plane().enabled());
  this->checkNow("shark");
  this->plane().RobotTransform();
  this->runFor(9);
  ASSERT_TRUE(this->robot().enabled());
  this->checkNow("robot again");
  if constexpr (!isGameOne<V>) {
    this->robot().AirplaneTransform();
    this->runFor(4);
    ASSERT_TRUE(this->plane().enabled());
    ASSERT_TRUE(this->plane().isAirPlaneMode);
    this->checkNow("airplane");
    // A finger on the bomb button drops bombs.
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{405, 720}}) {
      Screen::setSize(w, h);
      this->frames(2);
      Vec2 at =
          areaOf(*this->find("PlayerRig/PlayerControls/AirplaneControls/BombButton")).centre();
      std::vector<GameObject*> before;
      auto bombs = [&] {
        std::vector<GameObject*> out;
        this->engine_->forEachObject([&](GameObject& o) {
          if (o.name() == "PlayerBomb") out.push_back(&o);
        });
        return out;
      };
      before = bombs();
      Ref<GameObject> hit = UiEvents::pick(at);
      EXPECT_TRUE(hit && hit->name() == "BombButton")
          << (hit ? hit->path() : std::string("nothing"));
      auto& ui = this->engine_->template system<UiEventSystem>();
      for (bool down : {true, false}) {
        this->engine_->runFrame(static_cast<double>(this->frame_) * this->dt_, this->dt_, [&] {
          if (down) {
            ui.pointerDown(1, at);
          } else {
            ui.pointerUp(1, at);
          }
        });
        ++this->frame_;
      }
      bool dropped = false;
      for (GameObject* b : bombs())
        dropped |= std::find(before.begin(), before.end(), b) == before.end();
      EXPECT_TRUE(dropped) << w << "x" << h;
    }
  }
}

}  // namespace
}  // namespace tw::game
