// The CPU cost of drawing a busy play scene (culling, batching, sorting,
// particles and the interface; no device, so waiting for a GPU is left out)
// against the same scene's headless frame in the same run, with the draw
// calls it would make and heap allocations per drawn frame. The scene is the
// game-one play scene as shipped (argument 0), and with 600 more renderers of 12 kinds of mesh and
// material (buildings, cars, props) over the level, each with a box collider and one in ten a
// dynamic body, 4 particle emitters and a HUD of 40 images and 20 texts.
#include <benchmark/benchmark.h>

#include <cmath>

#include "ShippedScene.h"
#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/platform/HostLayer.h"
#include "engine/render/Camera.h"
#include "engine/render/FrameBuilder.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/UiBuilder.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/ContentSource.h"
#include "engine/scene/GameObject.h"
#include "engine/standard/FloatingBar.h"
#include "engine/standard/HitFlash.h"
#include "engine/standard/MapPainter.h"
#include "engine/standard/ScorePopups.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/GameTypes.h"
#include "game/actors/EnemyShooter.h"
#include "game/core/Variant.h"
#include "game/host/SendMsgAndroidUtil.h"
#include "support/heap/HeapCounter.h"

namespace {

using namespace tw;

struct BusyLevel {
  std::unique_ptr<Engine> engine;
  std::vector<std::shared_ptr<Material>> materials;
  uint64_t frame = 0;

  // `extras`: the synthetic town, emitters and HUD on top of the level.
  explicit BusyLevel(bool extras) {
    Log::setStderr(false);
    Screen::setSize(1280, 720);
    engine = bench::loadShippedScene("QEN_GamePlay");
    step(2);
    if (!extras) {
      step(120);
      return;
    }
    const char* shapes[] = {"box", "cylinder", "sphere", "capsule"};
    for (int m = 0; m < 3; ++m) {
      auto mat = std::make_shared<Material>("m" + std::to_string(m));
      mat->color = {0.3f + 0.2f * m, 0.5f, 0.6f, 1};
      materials.push_back(mat);
    }
    GameObject* ground = engine->createObject("BenchGround");
    ground->transform().setPosition({0, -0.5f, 0});
    ground->addComponent<BoxCollider>()->size = {400, 1, 400};
    // A town on a grid around the player's start.
    for (int i = 0; i < 600; ++i) {
      GameObject* o = engine->createObject("Prop" + std::to_string(i));
      o->transform().setPosition({static_cast<float>(i % 30) * 6 - 90,
                                  0.5f + static_cast<float>(i % 5) * 0.5f,
                                  static_cast<float>(i / 30) * 6 - 60});
      o->transform().setLocalScale({2, 1 + static_cast<float>(i % 5), 2});
      auto* r = o->addComponent<MeshRenderer>();
      r->setPrimitive(shapes[i % 4]);
      r->setMaterial(materials[static_cast<size_t>(i / 4) % 3]);
      // Buildings collide; one prop in ten is a body that can be knocked about.
      o->addComponent<BoxCollider>();
      if (i % 10 == 0)
        o->addComponent<Rigidbody>()->setInterpolation(RigidbodyInterpolation::Interpolate);
    }
    for (int i = 0; i < 4; ++i) {
      GameObject* o = engine->createObject("Smoke" + std::to_string(i));
      o->transform().setPosition({static_cast<float>(i) * 10 - 15, 1, 10});
      auto* ps = o->addComponent<ParticleSystem>();
      ps->rateOverTime = 40;
      ps->startLifetime = 2;
      ps->play();
    }
    GameObject* canvas = engine->createObject("BenchCanvas");
    canvas->addComponent<Canvas>();
    for (int i = 0; i < 60; ++i) {
      GameObject* e = engine->createObject("Hud" + std::to_string(i), &canvas->transform());
      auto* rt = e->addComponent<RectTransform>();
      rt->setSizeDelta({120, 40});
      rt->setAnchoredPosition(
          {static_cast<float>(i % 10) * 120 - 600, static_cast<float>(i / 10) * 60 - 180});
      if (i % 3 == 2) {
        e->addComponent<Text>()->text = "Score 12345";
      } else {
        auto* img = e->addComponent<Image>();
        img->imageType = Image::Type::Filled;
        img->setFillAmount(0.7f);
      }
    }
    step(120);
  }
  ~BusyLevel() {
    engine.reset();
    HostLayer::setBackend(nullptr);
    Screen::reset();
  }
  void step(int n) {
    for (int i = 0; i < n; ++i, ++frame)
      engine->runFrame(static_cast<double>(frame) / 60.0, 1.0 / 60.0);
  }
};

// Times the CPU side of drawing the engine's frame (scene and interface
// built, handed to a device that draws nothing), after ten frames in which
// capacities and glyphs settle; counts heap allocations per frame, draw calls
// and instances.
void timeDrawing(benchmark::State& state, Engine& engine) {
  FontAtlas font;
  std::string err;
  font.addDefaultFonts(err);
  FrameBuilder scene;
  UiBuilder ui(font);
  RenderFrame f;
  f.font = &font;
  auto device = makeNullRenderDevice();
  auto draw = [&] {
    scene.build(engine, f, 1280, 720);
    ui.build(f, Camera::main());
    device->draw(f);
  };
  for (int i = 0; i < 10; ++i) draw();
  long before = tw::test::heapAllocations();
  int64_t frames = 0;
  for (auto _ : state) {
    draw();
    ++frames;
  }
  state.counters["allocs_per_frame"] = static_cast<double>(tw::test::heapAllocations() - before) /
                                       static_cast<double>(std::max<int64_t>(frames, 1));
  state.counters["draw_calls"] = f.drawCalls();
  state.counters["instances"] = static_cast<double>(f.instances.size());
}

// range(0): 1 with the synthetic town, emitters and HUD, 0 the level alone.
void BM_HeadlessFrame(benchmark::State& state) {
  BusyLevel w(state.range(0) != 0);
  for (auto _ : state) w.step(1);
}
BENCHMARK(BM_HeadlessFrame)->Arg(0)->Arg(1);

void BM_DrawFrameCpu(benchmark::State& state) {
  BusyLevel w(state.range(0) != 0);
  timeDrawing(state, *w.engine);
}
BENCHMARK(BM_DrawFrameCpu)->Arg(0)->Arg(1);

// BM_DrawFrameCpu/1 with 12 of the levels' soldiers before the camera:
// unhurt (argument 0: no bars, flashes or pop-ups), or with the hit and score
// feedback in full view (1): all wounded with their floating bars, four of
// them flashing, and every score pop-up slot rising.
// The 12 soldiers, on the ground before the camera, wounded with `feedback`.
std::vector<GameObject*> spawnSoldiers(BusyLevel& w, bool feedback) {
  const Transform& view = Camera::main()->transform();
  GameObject* soldier = w.engine->templateByName("QEN_Soldier");
  std::vector<GameObject*> shown;
  for (int i = 0; i < 12; ++i) {
    Vec3 at = view.position() + view.forward() * static_cast<float>(10 + i) +
              view.right() * (static_cast<float>(i % 4) - 1.5f) * 3;
    RaycastHit ground;
    if (w.engine->system<PhysicsWorld>().raycast(at + Vec3{0, 50, 0}, {0, -1, 0}, 100, ground))
      at.y = ground.point.y;
    GameObject* s = w.engine->spawn(soldier, at, Quat{});
    if (feedback)
      s->getComponent<game::EnemyShooterT<game::Qen>>()->ReduceEnemyHealth(
          static_cast<float>(30 + 7 * i));
    shown.push_back(s);
  }
  return shown;
}

void BM_DrawFrameCpuWithFeedback(benchmark::State& state) {
  const bool feedback = state.range(0) != 0;
  BusyLevel w(true);
  std::vector<GameObject*> shown = spawnSoldiers(w, feedback);
  w.step(30);  // the bars show; the hits' flashes are over
  for (int i = 0; feedback && i < 4; ++i)
    shown[static_cast<size_t>(i) * 3]->getComponent<HitFlash>()->Flash();
  ScorePopups* pool = ScorePopups::current();
  for (int i = 0; feedback && pool && i < ScorePopups::kCapacity; ++i)
    pool->show(shown[static_cast<size_t>(i) % shown.size()]->transform().position(), 100 + i);
  timeDrawing(state, *w.engine);
  state.counters["popups"] = pool ? pool->liveCount() : 0;
}
BENCHMARK(BM_DrawFrameCpuWithFeedback)->Arg(0)->Arg(1);

// A headless frame of BM_DrawFrameCpuWithFeedback's level with its 12
// wounded soldiers' bars shown, each bar looking for walls between it and the
// camera (argument 1) or not (0).
void BM_HeadlessFrameWithBars(benchmark::State& state) {
  BusyLevel w(true);
  std::vector<GameObject*> soldiers = spawnSoldiers(w, true);
  for (GameObject* s : soldiers)
    if (auto* bar = s->getComponentInChildren<FloatingBar>())
      bar->hideBehindWalls = state.range(0) != 0;
  w.step(30);
  int shown = 0;
  for (GameObject* s : soldiers)
    if (auto* bar = s->getComponentInChildren<FloatingBar>(); bar && bar->shown()) ++shown;
  for (auto _ : state) w.step(1);
  state.counters["bars_shown"] = shown;
}
BENCHMARK(BM_HeadlessFrameWithBars)->Arg(0)->Arg(1);

// The map's picture of the level, painted once when a level's map is first
// drawn; against BM_HeadlessFrame of the same level, it is that many frames'
// worth of work in one frame.
void BM_PaintMap(benchmark::State& state) {
  BusyLevel w(state.range(0) != 0);
  MapPicture pic;
  for (auto _ : state) {
    pic = paintMap(*w.engine);
    benchmark::DoNotOptimize(pic.texture.get());
  }
  state.counters["width"] = pic.texture ? pic.texture->width() : 0;
  state.counters["height"] = pic.texture ? pic.texture->height() : 0;
  state.counters["metres_per_pixel"] = pic.metresPerPixel;
}
BENCHMARK(BM_PaintMap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
