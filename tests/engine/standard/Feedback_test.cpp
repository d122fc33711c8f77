// The feedback of hits and score as drawing sees it: a flashing renderer is
// drawn in a batch of its own with the flash and goes back to its instanced
// batch when the flash is over; score pop-ups rise, fade and free their slot;
// a floating bar faces the camera at a readable size and hides behind walls
// (not behind bodies, figures, triggers or its own target), as a pop-up does;
// and a steady scene of
// cycling pop-ups, flashes and a bar draws without heap allocations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/animation/Animator.h"
#include "engine/core/Screen.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/FrameBuilder.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/UiBuilder.h"
#include "engine/scene/GameObject.h"
#include "engine/standard/FloatingBar.h"
#include "engine/standard/HitFlash.h"
#include "engine/standard/ScorePopups.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "support/EngineFixture.h"
#include "support/heap/HeapCounter.h"

namespace tw::test {
namespace {

// Runs hit flashes, score pop-ups and a floating bar in a small scene and checks what drawing gets
// from them. Tests advance time with the fixture's frames(), at 0.02 s a frame, and then build a
// render frame or read the component's own state. The camera, the shared material and the frame
// being built are kept in the fixture, so a new build replaces the previous one's contents.
// Component state has to be brought up to date by frames() before the picture is built, except
// where a test checks that a call takes effect at once.
class FeedbackTest : public EngineFixture {
 protected:
  FeedbackTest() {
    // The same size is passed to the frame builder below, and the bar test counts its expected
    // pixels from a height of 720.
    Screen::setSize(1280, 720);
    GameObject* cam = engine_->createObject("Cam");
    cam->setTag("MainCamera");
    camera_ = cam->addComponent<Camera>();
    camera_->farClipPlane = 200;
    solid_ = std::make_shared<Material>("solid");
  }
  // A target at `at` with two box parts under one flash.
  HitFlash& target(Vec3 at) {
    GameObject* o = engine_->createObject("Target");
    o->transform().setPosition(at);
    // Both parts use one mesh and one material, which lets them share an instanced draw; a
    // difference in either would split the batches the tests count.
    for (int i = 0; i < 2; ++i) {
      GameObject* part = engine_->createObject("Part", &o->transform());
      part->transform().setLocalPosition({0, static_cast<float>(i), 0});
      auto* r = part->addComponent<MeshRenderer>();
      r->setPrimitive("box");
      r->setMaterial(solid_);
    }
    return *o->addComponent<HitFlash>();
  }
  // A soldier-like target with a bar canvas over it, reading a slider.
  FloatingBar& bar(Vec3 at, Slider** slider) {
    GameObject* o = engine_->createObject("Soldier");
    o->transform().setPosition(at);
    GameObject* c = engine_->createObject("HealthCanvas", &o->transform());
    c->setActive(false);  // comes alive with its fields set, as a scene's would
    c->transform().setLocalPosition({0, 2.3f, 0});
    // At this scale the canvas width of 120 comes to 1.2 world units, the width the size test
    // starts from.
    c->transform().setLocalScale({0.01f, 0.01f, 0.01f});
    c->addComponent<RectTransform>()->setSizeDelta({120, 14});
    c->addComponent<Canvas>()->renderMode = Canvas::RenderMode::WorldSpace;
    GameObject* b = engine_->createObject("HealthBar", &c->transform());
    auto* rt = b->addComponent<RectTransform>();
    rt->setLayoutData({0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0});
    *slider = b->addComponent<Slider>();
    (*slider)->setMaxValue(150);
    (*slider)->setValue(150);
    auto* f = c->addComponent<FloatingBar>();
    f->slider = *slider;
    c->setActive(true);
    return *f;
  }
  // Builds the frame afresh and copies out the opaque range of the first view. The copies stay
  // valid when a later call rebuilds frame_, so batches from two moments can be held side by side.
  std::vector<DrawBatch> batches() {
    builder_.build(*engine_, frame_, 1280, 720);
    const ViewPass& v = frame_.views.at(0);
    return {frame_.batches.begin() + v.opaque.first,
            frame_.batches.begin() + v.opaque.first + v.opaque.count};
  }

  Camera* camera_;
  std::shared_ptr<Material> solid_;
  FrameBuilder builder_;
  RenderFrame frame_;
};

TEST_F(FeedbackTest, AFlashingTargetIsDrawnApartWithItsFlashUntilTheFlashEnds) {
  HitFlash& hit = target({0, 0, 10});
  target({3, 0, 10});
  frames();
  ASSERT_EQ(batches().size(), 1u) << "four boxes of one material in one draw";

  // No frames() follows before the build, so the flash must show at once and at full strength.
  hit.Flash();
  auto during = batches();
  ASSERT_EQ(during.size(), 2u);
  // The order of the two batches is not promised, so the lit one is told by its flash alpha.
  const DrawBatch& lit = during[0].flash.a > 0 ? during[0] : during[1];
  const DrawBatch& plain = during[0].flash.a > 0 ? during[1] : during[0];
  EXPECT_EQ(lit.instanceCount, 2u);
  EXPECT_EQ(plain.instanceCount, 2u);
  EXPECT_EQ(plain.flash.a, 0);
  EXPECT_NEAR(lit.flash.a, hit.strength, 1e-6f);
  EXPECT_EQ(lit.material, solid_.get()) << "the flash is drawn over the material, not instead";

  frames(3);  // 0.06 s of 0.12: fading
  float mid = 0;
  // Batches without a flash have an alpha of 0, so the largest value is that of the fading one.
  for (const DrawBatch& b : batches()) mid = std::max(mid, b.flash.a);
  EXPECT_GT(mid, 0);
  EXPECT_LT(mid, hit.strength);

  // Seven frames in all make 0.14 s, past the 0.12 s of the flash, and the four boxes must join in
  // one draw again.
  frames(4);
  EXPECT_FALSE(hit.flashing());
  EXPECT_EQ(batches().size(), 1u);
}

TEST_F(FeedbackTest, PopUpsRiseFadeAndFreeTheirSlotsTheOldestGivingWayWhenFull) {
  auto* pool = engine_->createObject("Popups")->addComponent<ScorePopups>();
  ASSERT_EQ(ScorePopups::current(), pool);
  pool->show({1, 0, 5}, 100);
  pool->show({2, 0, 5}, -20);
  // This refers to the pool's own slots, not to a copy, so later checks through p see what the
  // slots hold by then.
  const auto& p = pool->popups();
  EXPECT_EQ(p[0].text(), "+100");
  EXPECT_EQ(p[1].text(), "-20");
  const float y0 = pool->positionOf(p[0]).y;
  EXPECT_NEAR(y0, pool->startHeight, 1e-6f);

  frames(40);  // 0.8 s of 1.2
  EXPECT_EQ(pool->liveCount(), 2);
  EXPECT_GT(pool->positionOf(p[0]).y, y0 + 0.5f) << "rising";
  EXPECT_GT(pool->alphaOf(p[0]), 0);
  EXPECT_LT(pool->alphaOf(p[0]), 1) << "fading";
  // 61 frames make 1.22 s, just past the life of 1.2 s.
  frames(21);
  EXPECT_EQ(pool->liveCount(), 0);

  for (int i = 0; i < ScorePopups::kCapacity; ++i) {
    pool->show({0, 0, 5}, i);
    // A frame between the calls gives each pop-up its own age, so there is one oldest. The first
    // must still be alive when the last is added, or the pool would not be full.
    frames();
  }
  pool->show({9, 0, 5}, 777);  // full: takes the oldest slot, the one of 0
  EXPECT_EQ(pool->liveCount(), ScorePopups::kCapacity);
  EXPECT_EQ(p[0].text(), "+777");
  EXPECT_EQ(p[1].text(), "+1");

  // A pool that is switched off must also give up its place as the current one.
  pool->gameObject().setActive(false);
  EXPECT_EQ(ScorePopups::current(), nullptr);
}

TEST_F(FeedbackTest, TheBarFacesTheCameraAtAReadableSizeNearAndFar) {
  // A pitched and yawed camera tells a bar that really turns to the view from one that merely
  // keeps its default direction.
  camera_->transform().setEulerAngles({10, 30, 0});
  // 1.2 units wide; the screen is 720 pixels tall with a 60 degree view.
  struct Case {
    float distance;
    float width;  // on the screen, pixels
  } cases[] = {
      {4, 0.18f * 720},                               // close: held down to the largest
      {8, 1.2f * 720 / (2 * 8 * std::tan(0.5236f))},  // as it stands in the world
      {60, 0.1f * 720},                               // far: held up to the smallest
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    Slider* s = nullptr;
    // The canvas hangs 2.3 above its target, so the target is put that much lower and the bar
    // lands on the camera's axis at the wanted distance.
    Vec3 at = camera_->transform().position() + camera_->transform().forward() * c.distance -
              Vec3{0, 2.3f, 0};
    FloatingBar& b = bar(at, &s);
    frames();
    EXPECT_FALSE(b.shown()) << "full";
    s->setValue(90);
    frames();
    ASSERT_TRUE(b.shown());
    // 90 of 150 is 0.6, neither full nor empty, which is what makes the bar show.
    EXPECT_NEAR(b.fraction(), 0.6f, 1e-5f);
    EXPECT_GT(Vec3::dot(b.transform().forward(), camera_->transform().forward()), 0.9999f);
    Vec3 corners[4];
    b.gameObject().getComponent<RectTransform>()->worldCorners(corners);
    Vec3 l = camera_->worldToScreenPoint(corners[0]), r = camera_->worldToScreenPoint(corners[3]);
    float width = r.x - l.x;  // left to right on the screen
    // Unclamped, 1.2 units would cover about 187 pixels at distance 4, 94 at 8 and 12 at 60. The
    // limits are 129.6 and 72, so only the middle case keeps its natural size.
    EXPECT_NEAR(width, c.width, 0.5f);
    EXPECT_NEAR(l.y, r.y, 0.5f) << "level on the screen";
    s->setValue(0);
    frames();
    EXPECT_FALSE(b.shown()) << "empty";
    EXPECT_FALSE(b.gameObject().getComponent<Canvas>()->enabled());
    // Destroying the target takes the canvas and bar under it along, so the next distance starts
    // with no older bar in the scene.
    engine_->destroy(&b.transform().parent()->gameObject());
    frames();
  }
}

TEST_F(FeedbackTest, TheBarHidesBehindAWallButNotBehindBodiesFiguresTriggersOrItsTarget) {
  Slider* s = nullptr;
  // Straight ahead of the camera, 20 units off.
  FloatingBar& b = bar(camera_->transform().forward() * 20 - Vec3{0, 2.3f, 0}, &s);
  // The bar has to be partly filled, since a full one is hidden anyway and would pass the wall
  // case for the wrong reason.
  s->setValue(90);
  Transform* target = b.transform().parent();
  struct Case {
    const char* what;
    bool body, trigger, figure, ownPart;
    int layer;
    bool check;
    bool shown;
  } cases[] = {
      {"a wall", false, false, false, false, 0, true, false},
      {"a body", true, false, false, false, 0, true, true},
      {"a trigger", false, true, false, false, 0, true, true},
      {"an animated figure", false, false, true, false, 0, true, true},
      {"a part of the target", false, false, false, true, 0, true, true},
      {"a wall on another layer", false, false, false, false, 3, true, true},
      {"a wall, not checked", false, false, false, false, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    b.hideBehindWalls = c.check;
    GameObject* holder = nullptr;
    // The Animator sits on a parent of the collider, so the figure must be recognised from above
    // the object that is hit.
    if (c.figure) {
      holder = engine_->createObject("Figure");
      holder->addComponent<Animator>();
    }
    GameObject* o = engine_->createObject("Obstacle", c.ownPart ? target
                                                      : holder  ? &holder->transform()
                                                                : nullptr);
    // Set in world space after parenting, so the box stands at 12, between the camera and the bar
    // at 20, even when it is a child of the target.
    o->transform().setPosition(camera_->transform().forward() * 12);
    o->transform().setLocalScale({4, 4, 1});
    o->setLayer(c.layer);
    o->addComponent<BoxCollider>()->isTrigger = c.trigger;
    // Kinematic, so gravity does not pull the body out of the line of sight.
    if (c.body) o->addComponent<Rigidbody>()->setIsKinematic(true);
    frames();
    EXPECT_EQ(b.shown(), c.shown);
    // Removing the holder removes the obstacle under it. The check after the next frame makes sure
    // that each case starts from a visible bar.
    engine_->destroy(holder ? holder : o);
    frames();
    EXPECT_TRUE(b.shown()) << "nothing in the way";
  }
}

TEST_F(FeedbackTest, APopUpBehindAWallIsNotDrawn) {
  FontAtlas font;
  std::string err;
  if (!font.addDefaultFonts(err)) GTEST_SKIP() << "no system fonts: " << err;
  UiBuilder ui(font);
  frame_.font = &font;
  // The frame is cleared first, so the count holds this build's vertices alone and 0 means that
  // nothing was drawn.
  auto drawnVertices = [&] {
    frame_.clear();
    ui.build(frame_, camera_);
    return frame_.ui.size();
  };
  auto* pool = engine_->createObject("Popups")->addComponent<ScorePopups>();
  // A pop-up starts startHeight above the given point; taking that off puts it on the camera's
  // axis, where the wall will stand.
  const Vec3 ahead = camera_->transform().forward() * 20 - Vec3{0, pool->startHeight, 0};
  pool->show(ahead, 100);
  frames();
  EXPECT_FALSE(pool->popups()[0].hidden);
  const size_t open = drawnVertices();
  ASSERT_GT(open, 0u);
  GameObject* wall = engine_->createObject("Wall");
  wall->transform().setPosition(camera_->transform().forward() * 10);
  wall->transform().setLocalScale({20, 20, 1});
  wall->addComponent<BoxCollider>();
  frames();
  EXPECT_TRUE(pool->popups()[0].hidden);
  EXPECT_EQ(drawnVertices(), 0u) << "nothing of it drawn";
  pool->show(ahead + Vec3{1, 0, 0}, 50);
  // No frame has run since show(), so the call itself must test for walls; otherwise the pop-up
  // would flash up for one frame.
  EXPECT_TRUE(pool->popups()[1].hidden) << "hidden from its first frame";
  pool->hideBehindWalls = false;
  frames();
  EXPECT_FALSE(pool->popups()[0].hidden);
  EXPECT_GE(drawnVertices(), open);
}

TEST_F(FeedbackTest, CyclingPopUpsFlashesAndABarDrawWithoutHeapAllocations) {
  if (!canCountAllocations()) GTEST_SKIP() << "sanitizer builds count nothing";
  FontAtlas font;
  std::string err;
  if (!font.addDefaultFonts(err)) GTEST_SKIP() << "no system fonts: " << err;
  UiBuilder ui(font);
  frame_.font = &font;
  auto* pool = engine_->createObject("Popups")->addComponent<ScorePopups>();
  HitFlash& a = target({-2, 0, 12});
  HitFlash& b = target({2, 0, 12});
  Slider* s = nullptr;
  bar({0, -2, 14}, &s);
  int n = 0;
  // One step of steady load: a pop-up each 7th frame, and a flash each 5th, by turns on a (n = 5,
  // 15) and b (n = 10, 20). A flash lasts about 6 frames and returns after 10, so both lit and
  // unlit batches occur.
  auto frame = [&] {
    ++n;
    if (n % 7 == 0) pool->show({static_cast<float>(n % 5) - 2, 0, 12}, n % 2 ? 100 : 250);
    if (n % 5 == 0) (n % 10 ? a : b).Flash();
    // Runs from 20 to 119 out of 150, so the bar changes in each frame but is never full or empty,
    // which would hide it.
    s->setValue(static_cast<float>(20 + n % 100));
    frames();
    builder_.build(*engine_, frame_, 1280, 720);
    ui.build(frame_, camera_);
  };
  for (int i = 0; i < 120; ++i) frame();  // every glyph made, every list grown
  ASSERT_GT(pool->liveCount(), 0);
  startCountingAllocations();
  // Frames 121 to 220 bring 14 new pop-ups and 20 flashes, so starting and ending effects is
  // measured too, not just idle drawing.
  for (int i = 0; i < 100; ++i) frame();
  EXPECT_EQ(stopCountingAllocations(), 0);
  EXPECT_GT(frame_.ui.size(), 0u) << "the pop-ups and the bar were drawn";
}

}  // namespace
}  // namespace tw::test
