// What the scene side of drawing hands the device: only what the camera can
// see, repeated meshes in one instanced batch, transparent ones back to
// front, cameras in depth order, and no heap allocation once steady.
#include <gtest/gtest.h>

#include "engine/core/Screen.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/AmbientLight.h"
#include "engine/render/FrameBuilder.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleRenderer.h"
#include "engine/render/UiBuilder.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiFixture.h"
#include "support/heap/HeapCounter.h"

namespace tw::test {
namespace {

class FrameBuilderTest : public UiFixture {
 protected:
  FrameBuilderTest() {
    GameObject* cam = engine_->createObject("Cam");
    cam->setTag("MainCamera");
    camera_ = cam->addComponent<Camera>();
    camera_->farClipPlane = 100;
    solid_ = std::make_shared<Material>("solid");
    glass_ = std::make_shared<Material>("glass");
    glass_->blend = Material::Blend::Alpha;
  }
  MeshRenderer* add(const char* primitive, Vec3 at, std::shared_ptr<Material> m) {
    GameObject* o = engine_->createObject(primitive);
    o->transform().setPosition(at);
    auto* r = o->addComponent<MeshRenderer>();
    r->setPrimitive(primitive);
    r->setMaterial(m);
    return r;
  }
  void build() { builder_.build(*engine_, frame_, 1280, 720); }

  Camera* camera_;
  std::shared_ptr<Material> solid_, glass_;
  FrameBuilder builder_;
  RenderFrame frame_;
};

TEST_F(FrameBuilderTest, OnlyWhatTheCameraSeesInOneBatchPerMeshAndMaterial) {
  for (int i = 0; i < 20; ++i) add("box", {static_cast<float>(i % 5) - 2, 0, 10.0f + i}, solid_);
  add("sphere", {0, 0, 10}, solid_);
  add("box", {0, 0, -10}, solid_);  // behind the camera
  add("box", {60, 0, 10}, solid_);  // far to the side
  add("box", {0, 0, 150}, solid_);  // past the far clip
  build();
  ASSERT_EQ(frame_.views.size(), 1u);
  const ViewPass& v = frame_.views[0];
  ASSERT_EQ(v.opaque.count, 2u) << "the boxes and the sphere";
  uint32_t drawn = 0;
  for (uint32_t i = 0; i < v.opaque.count; ++i)
    drawn += frame_.batches[v.opaque.first + i].instanceCount;
  EXPECT_EQ(drawn, 21u);
  // A layer the camera leaves out, and a disabled renderer, are not drawn.
  MeshRenderer* hidden = add("cone", {0, 0, 12}, solid_);
  hidden->gameObject().setLayer(5);
  camera_->cullingMask = ~(1 << 5);
  MeshRenderer* off = add("cylinder", {0, 0, 12}, solid_);
  off->setEnabled(false);
  build();
  EXPECT_EQ(frame_.views[0].opaque.count, 2u);
  // Opaque and shadow batches, the view and nothing else.
  EXPECT_EQ(frame_.drawCalls(), static_cast<int>(frame_.batches.size()) + 1);
}

TEST_F(FrameBuilderTest, TransparentSurfacesBackToFrontAndCamerasByDepth) {
  add("quad", {0, 0, 5}, glass_);
  add("quad", {0, 0, 30}, glass_);
  add("quad", {0, 0, 15}, glass_);
  auto tinted = std::make_shared<Material>(*glass_);
  add("quad", {0, 0, 20}, tinted);
  build();
  const ViewPass& v = frame_.views[0];
  // Far to near; neighbours of one mesh and material share a batch, drawn
  // instance by instance in that order.
  ASSERT_EQ(v.transparent.count, 3u);
  std::vector<float> zs;
  for (uint32_t i = 0; i < v.transparent.count; ++i) {
    const DrawBatch& b = frame_.batches[v.transparent.first + i];
    for (uint32_t k = 0; k < b.instanceCount; ++k)
      zs.push_back(frame_.instances[b.firstInstance + k].m[14]);
  }
  EXPECT_EQ(zs, (std::vector<float>{30, 20, 15, 5}));
  // A second camera of lower depth draws first, under the main one.
  GameObject* o = engine_->createObject("Back");
  auto* back = o->addComponent<Camera>();
  back->depth = -1;
  back->backgroundColor = {1, 0, 0, 1};
  build();
  ASSERT_EQ(frame_.views.size(), 2u);
  EXPECT_EQ(frame_.views[0].clearColor, (Color{1, 0, 0, 1}));
}

TEST_F(FrameBuilderTest, FogFollowsTheFarClipAndTheSeaTintsTheView) {
  GameObject* env = engine_->createObject("Env");
  auto* amb = env->addComponent<AmbientLight>();
  amb->fogStart = 0.5f;
  amb->seaLevel = 0;
  camera_->farClipPlane = 350;
  camera_->transform().setPosition({0, 5, 0});
  build();
  EXPECT_TRUE(frame_.views[0].fog);
  EXPECT_FLOAT_EQ(frame_.views[0].fogEnd, 350);
  EXPECT_FLOAT_EQ(frame_.views[0].fogStart, 175);
  EXPECT_EQ(frame_.views[0].tint.a, 0);
  camera_->transform().setPosition({0, -2, 0});
  build();
  EXPECT_GT(frame_.views[0].tint.a, 0) << "under the sea level";
}

// Poses and boxes are kept between frames while nothing moves, so whatever
// moves, changes parent or scale (itself or a parent) must be drawn, and
// culled, where it now is.
TEST_F(FrameBuilderTest, WhatMovesIsDrawnWhereItNowIs) {
  MeshRenderer* box = add("box", {0, 0, 10}, solid_);
  MeshRenderer* held = add("sphere", {0, 0, 20}, solid_);
  GameObject* a = engine_->createObject("A");
  GameObject* b = engine_->createObject("B");
  a->transform().setPosition({0, 0, 20});
  b->transform().setPosition({5, 0, 30});
  held->transform().setParent(&a->transform());
  // The one instance drawn with this renderer's mesh, or null when culled.
  auto drawn = [&](const MeshRenderer* r) -> const Mat4* {
    const ViewPass& v = frame_.views.at(0);
    for (uint32_t i = 0; i < v.opaque.count; ++i) {
      const DrawBatch& d = frame_.batches[v.opaque.first + i];
      if (d.mesh.get() == r->drawnMesh()) return &frame_.instances[d.firstInstance];
    }
    return nullptr;
  };
  auto at = [](const Mat4* m) { return Vec3{m->m[12], m->m[13], m->m[14]}; };
  build();
  ASSERT_TRUE(drawn(box) && drawn(held));
  EXPECT_EQ(at(drawn(box)), (Vec3{0, 0, 10}));
  EXPECT_EQ(at(drawn(held)), (Vec3{0, 0, 20}));

  box->transform().setPosition({1, 2, 12});
  a->transform().setPosition({-2, 0, 25});
  build();
  ASSERT_TRUE(drawn(box) && drawn(held));
  EXPECT_EQ(at(drawn(box)), (Vec3{1, 2, 12}));
  EXPECT_EQ(at(drawn(held)), (Vec3{-2, 0, 25})) << "moved with its parent";

  // Out of view: its box moved with it.
  box->transform().setPosition({0, 0, -10});
  held->transform().setParent(&b->transform(), false);
  build();
  EXPECT_EQ(drawn(box), nullptr);
  ASSERT_TRUE(drawn(held));
  EXPECT_EQ(at(drawn(held)), (Vec3{5, 0, 30})) << "under its new parent";

  held->transform().setLocalPosition({1, 0, 0});
  b->transform().setLocalScale({3, 3, 3});
  build();
  ASSERT_TRUE(drawn(held));
  EXPECT_EQ(at(drawn(held)), (Vec3{8, 0, 30}));
  EXPECT_FLOAT_EQ(drawn(held)->m[0], 3) << "scaled with its parent";
  // A parent scaled up far enough reaches into view from behind the camera.
  box->transform().setParent(&b->transform(), false);
  box->transform().setLocalPosition({0, 0, -20});  // world z = -30
  build();
  EXPECT_EQ(drawn(box), nullptr);
  box->transform().setLocalScale({1, 1, 100});
  build();
  EXPECT_NE(drawn(box), nullptr) << "its box grew with its scale";
}

// Particles are camera-facing squares of their size; with a velocity scale
// they stretch back along their motion into streaks (tracers), unless they
// fly straight at the eye, where a streak would have no width.
TEST_F(FrameBuilderTest, ParticlesStretchAlongTheirMotionIntoStreaks) {
  auto spark = std::make_shared<Material>("spark");
  spark->blend = Material::Blend::Additive;
  const struct {
    const char* what;
    Vec3 heading;  // Euler angles of the emitter, which fires along its forward
    float velocityScale;
    Vec3 span;  // the drawn quad's extent
    bool additive;
  } cases[] = {
      {"square", {0, 90, 0}, 0, {0.4f, 0.4f, 0}, false},
      {"streak across the view", {0, 90, 0}, 0.1f, {2.0f, 0.4f, 0}, true},
      {"streak at the eye", {0, 180, 0}, 0.1f, {0.4f, 0.4f, 0}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GameObject* o = engine_->createObject("Gun");
    o->transform().setPosition({0, 0, 20});
    o->transform().setEulerAngles(c.heading);
    auto* ps = o->addComponent<ParticleSystem>();
    ps->coneAngle = 0;
    ps->startSpeed = 20;
    ps->startSize = ps->endSize = 0.4f;
    ps->startLifetime = 0.1f;
    ps->rateOverTime = 10;
    ps->simulationSpace = ParticleSpace::World;
    if (c.velocityScale > 0) {
      auto* pr = o->addComponent<ParticleRenderer>();
      pr->material = AssetRef<Material>(spark);
      pr->velocityScale = c.velocityScale;
    }
    ps->stop(true);
    ps->emit(1);
    build();
    const ViewPass& v = frame_.views[0];
    const Range& drawn = c.additive ? v.particlesAdditive : v.particlesAlpha;
    ASSERT_EQ(drawn.count, 6u);
    Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    for (uint32_t i = drawn.first; i < drawn.first + drawn.count; ++i) {
      Vec3 p = frame_.particles[i].position;
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    EXPECT_NEAR(hi.x - lo.x, c.span.x, 1e-3f);
    EXPECT_NEAR(hi.y - lo.y, c.span.y, 0.02f);
    if (c.velocityScale > 0 && c.span.x > 1) {
      EXPECT_NEAR(hi.x, 0, 1e-3f) << "its head at the particle";
    }
    engine_->destroy(o);
    frames();
  }
}

TEST_F(FrameBuilderTest, SteadyDrawingAllocatesNothing) {
  if (!canCountAllocations()) GTEST_SKIP() << "sanitizer builds count nothing";
  for (int i = 0; i < 50; ++i)
    add(i % 2 ? "box" : "sphere", {static_cast<float>(i % 10) - 5, 0, 10.0f + i / 10},
        i % 3 ? solid_ : glass_);
  GameObject* sun = engine_->createObject("Sun");
  sun->transform().setEulerAngles({50, 30, 0});
  sun->addComponent<Light>();
  GameObject* canvas = makeCanvas();
  for (int i = 0; i < 10; ++i)
    makeElement("E" + std::to_string(i), canvas, {50, 20}, {i * 60.0f - 300, 0});
  FontAtlas font;
  UiBuilder ui(font);
  auto device = makeNullRenderDevice();
  auto drawOnce = [&] {
    build();
    ui.build(frame_);
    device->draw(frame_);
  };
  for (int i = 0; i < 5; ++i) drawOnce();
  startCountingAllocations();
  for (int i = 0; i < 20; ++i) drawOnce();
  EXPECT_EQ(stopCountingAllocations(), 0);
  EXPECT_TRUE(frame_.shadows);
  EXPECT_GT(frame_.shadowCasters.count, 0u);
}

}  // namespace
}  // namespace tw::test
