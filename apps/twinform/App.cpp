#include "apps/twinform/App.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "apps/sim/Runner.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/AppSettings.h"
#include "engine/core/BackgroundWork.h"
#include "engine/core/InputRecord.h"
#include "engine/core/Log.h"
#include "engine/core/Reflection.h"
#include "engine/core/Screen.h"
#include "engine/core/SettingsStore.h"
#include "engine/input/Input.h"
#include "engine/platform/DisplayLoss.h"
#include "engine/platform/Platform.h"
#include "engine/platform/StopSignals.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture.h"
#include "engine/replay/BuildId.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiEventSystem.h"

namespace tw::app {

namespace fs = std::filesystem;

App::App() {
  events_.reserve(256);
}

App::~App() = default;

int App::run(std::vector<std::string> args) {
  std::string err;
  sim::Runner runner(out_);
  if (!takeAppOptions(args, options_, err)) {
    // The same error line as the runner's for its own options.
    std::printf(
        "%s\n",
        nlohmann::json{{"t", 0}, {"frame", 0}, {"type", "error"}, {"text", err}}.dump().c_str());
    return sim::Runner::kExitError;
  }
  if (options_.help || options_.version) {
    std::string text = options_.help ? appUsage() : "twinform " + std::string(buildId());
    if (out_) {
      out_(text);
    } else {
      std::fwrite(text.data(), 1, text.size(), stdout);
      std::fputc('\n', stdout);
    }
    return sim::Runner::kExitOk;
  }
  // Sound plays on the device unless the settings say otherwise.
  args.insert(args.begin(), {"--setting", "audio.backend=openal"});
  runner.setFrameLoop([this](sim::Runner& r) { loop(r); });
  return runner.run(args);
}

int App::fingerPointer(int64_t finger, bool claim) {
  for (int i = 1; i < 10; ++i)
    if (fingers_[i] == finger + 1) return i;
  if (!claim) return -1;
  for (int i = 1; i < 10; ++i)
    if (fingers_[i] == 0) {
      fingers_[i] = finger + 1;
      return i;
    }
  return -1;  // more fingers than pointers: the extra one is ignored
}

void App::handle(Engine& e, const WindowEvent& ev) {
  using T = WindowEvent::Type;
  auto& pointers = e.system<UiEventSystem>();
  // Pointer events reach the game through these, and a recording hears them.
  struct Pointers {
    UiEventSystem& ui;
    void pointerDown(int id, Vec2 at) {
      if (InputRecord* rec = InputRecord::active()) rec->pointerDown(id, at);
      ui.pointerDown(id, at);
    }
    void pointerMove(int id, Vec2 at) {
      if (InputRecord* rec = InputRecord::active()) rec->pointerMove(id, at);
      ui.pointerMove(id, at);
    }
    void pointerUp(int id, Vec2 at) {
      if (InputRecord* rec = InputRecord::active()) rec->pointerUp(id, at);
      ui.pointerUp(id, at);
    }
    void cancelAll() { ui.cancelAll(); }
  } ui{pointers};
  Input& in = e.input();
  auto click = [&e](const std::string& name) {
    GameObject* o = e.findByName(name);
    if (!o || !o->activeInHierarchy()) return false;
    UiEvents::tap(*o);
    return true;
  };
  auto action = [this, &e](const std::string& a) {
    if (a == "help") {
      showHelp_ = !showHelp_;
      if (showHelp_) updateHelp(e);
    } else if (a == "fullscreen") {
      window_->setFullscreen(!window_->fullscreen());
    } else if (a == "quit") {
      quit_ = true;
    }
  };
  switch (ev.type) {
    case T::Quit:
      quit_ = true;
      break;
    case T::Resized:
      Screen::setSize(window_->width(), window_->height());
      break;
    case T::KeyDown:
    case T::PadButtonDown:
      // Escape first gives the mouse back while looking.
      if (std::string_view(ev.name) == "Escape" && window_->relativeMouse()) {
        window_->setRelativeMouse(false);
        escapedLock_ = true;
        break;
      }
      controls_.control(ev.name, true, in, click, action);
      break;
    case T::KeyUp:
    case T::PadButtonUp:
      controls_.control(ev.name, false, in, click, action);
      break;
    case T::PadAxis:
      controls_.axis(ev.name, ev.value, in);
      break;
    case T::MouseDown:
      if (!window_->relativeMouse() && ev.button == 1) ui.pointerDown(0, {ev.x, ev.y});
      break;
    case T::MouseUp:
      if (ev.button == 1) ui.pointerUp(0, {ev.x, ev.y});
      break;
    case T::MouseMove:
      if (window_->relativeMouse()) {
        lookX_ += ev.dx;
        lookY_ += ev.dy;
      } else {
        ui.pointerMove(0, {ev.x, ev.y});
      }
      break;
    case T::MouseWheel:
      in.touch().setAxis("Mouse Scroll Wheel", ev.dy);
      break;
    case T::FingerDown:
      if (int id = fingerPointer(ev.id, true); id > 0) ui.pointerDown(id, {ev.x, ev.y});
      break;
    case T::FingerMove:
      if (int id = fingerPointer(ev.id, false); id > 0) ui.pointerMove(id, {ev.x, ev.y});
      break;
    case T::FingerUp:
      if (int id = fingerPointer(ev.id, false); id > 0) {
        ui.pointerUp(id, {ev.x, ev.y});
        fingers_[id] = 0;
      }
      break;
    case T::FocusLost:
      controls_.releaseAll(in);
      ui.cancelAll();
      for (int64_t& f : fingers_) f = 0;
      break;
    case T::Background:
      // A phone may end a backgrounded app without a word: keep what is stored.
      flushForStop(e.prefs(), "the app went to the background");
      break;
    default:
      break;
  }
}

// The touch layer's cursor lock becomes relative mouse mode while a free-look
// camera runs; when none runs the lock is let go, so that clicks on the
// on-screen buttons keep working (free look never unlocks on its own).
void App::updateMouseMode(Engine& e) {
  if (frames_ % 15 == 0) {
    freeLook_ = false;
    for (const char* name : {"QEN_SmoothMouseLook", "ZYR_SmoothMouseLook"}) {
      const TypeInfo* t = TypeRegistry::instance().find(name);
      if (!t) continue;
      for (Component* c : e.findAll(t))
        if (c->isActiveAndEnabled()) freeLook_ = true;
    }
  }
  bool want = e.input().cursorLocked() && freeLook_;
  if (!want && window_->relativeMouse()) window_->setRelativeMouse(false);
  // Locking again needs a new lock after Escape gave the mouse back.
  if (want && !window_->relativeMouse() && !escapedLock_) window_->setRelativeMouse(true);
  if (!e.input().cursorLocked()) escapedLock_ = false;
}

void App::updateHelp(Engine& e) {
  help_ = controls_.helpLines([&e](const std::string& name, std::string& caption) {
    GameObject* o = e.findByName(name);
    if (!o || !o->activeInHierarchy()) return false;
    if (auto* b = o->getComponent<Selectable>(); b && !b->isInteractable()) return false;
    Transform* c = o->transform().find("Caption");
    const Text* t = c ? c->gameObject().getComponent<Text>() : nullptr;
    caption = t ? t->text : std::string();
    return true;
  });
}

void App::drawHelp(RenderFrame& f) {
  if (!showHelp_) return;
  const float w = static_cast<float>(f.width), h = static_cast<float>(f.height);
  const int size = std::max(12, static_cast<int>(h / 42));
  const float line = font_.lineHeight(size);
  const float boxH = line * static_cast<float>(help_.size() + 2);
  const float boxW = std::min(w - 40, static_cast<float>(size) * 30);
  Vec2 mn{(w - boxW) / 2, (h - boxH) / 2}, mx{(w + boxW) / 2, (h + boxH) / 2};
  uint32_t first = static_cast<uint32_t>(f.ui.size());
  ui_.rect(f, mn, mx, {0, 0, 0, 0.78f});
  ui_.text(f, "Controls", {mn.x + 16, mx.y - line * 1.2f}, {mx.x - 16, mx.y - 4}, size, true, 1, 1,
           {1, 0.85f, 0.3f, 1});
  for (size_t i = 0; i < help_.size(); ++i) {
    float top = mx.y - line * static_cast<float>(i + 1.4);
    ui_.text(f, help_[i], {mn.x + 16, top - line}, {mx.x - 16, top}, size, false, 0, 1,
             Color::white());
  }
  f.uiBatches.push_back({nullptr, true, first, static_cast<uint32_t>(f.ui.size()) - first});
}

bool App::takeScreenshots(double t) {
  bool any = false;
  while (nextShot_ < options_.screenshots.size() &&
         t + 1e-6 >= options_.screenshots[nextShot_].at) {
    const Screenshot& s = options_.screenshots[nextShot_++];
    int w = window_->width(), h = window_->height();
    if (!device_->readPixels(w, h, pixels_)) {
      Log::error("screenshot " + s.file + ": the window's pixels cannot be read");
      continue;
    }
    std::string png = Texture::encodePng(w, h, pixels_.data());
    std::error_code ec;
    fs::path file(s.file);
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
    if (!out.good()) {
      Log::error("screenshot " + s.file + ": cannot be written");
      continue;
    }
    Log::info("screenshot " + s.file + " (" + std::to_string(w) + "x" + std::to_string(h) + ")");
    any = true;
  }
  return any;
}

void App::loop(sim::Runner& r) {
  using clock = std::chrono::steady_clock;
  Engine& e = r.engine();
  // The sound device starts opening now, on its own thread, while the window
  // and its drawing start here.
  e.system<AudioSystem>().setMasterVolume(options_.volume);
  WindowOptions wo;
  wo.width = options_.width;
  wo.height = options_.height;
  wo.fullscreen = options_.fullscreen;
  wo.vsync = options_.vsync && !options_.fixedFrames;
  const std::string api = e.settings().get("render.api");
  if (api == "gl" || api == "gles")
    wo.glEs = api == "gles";
  else if (!api.empty())
    Log::warning("render.api " + api +
                 ": expected gl, gles or empty; drawing with the platform's own");
  std::string err;
  window_ = makeSdlWindow(wo, err);
  if (!window_) {
    r.fail("the window does not open: " + err);
    return;
  }
  // A display that goes away under the window ends the run as a stop
  // signal does, the store written out, instead of Xlib's exit(1).
  watchDisplayLoss([&r] { return r.endNow("the display's connection is lost"); });
  struct Unwatch {
    ~Unwatch() { watchDisplayLoss(nullptr); }
  } unwatch;
  GlDeviceOptions& go = deviceOptions_;
  const DrawQuality forced = AutoQuality::named(options_.quality);
  go.shadowMapSize = forced.shadowMapSize;
  go.msaa = forced.msaa;
  go.sky = forced.sky;
  go.programCacheFolder = (e.platform().appDataPath() / "programs").string();
  go.checkEveryFrame = e.settings().getBool("render.checkErrors", false);
  if (!startDrawing(r)) return;
  scene_.shadowsEnabled =
      (autoQuality_ ? autoQuality_->quality().shadowMapSize : go.shadowMapSize) > 0;
  if (!font_.addDefaultFonts(err)) Log::warning("texts are not drawn: " + err);
  frame_.font = &font_;
  // The shipped controls, then the player's own file, then --controls.
  controls_.loadFile((fs::path(TWINFORM_ASSETS_DIR) / "controls.json").string());
  fs::path own = e.platform().appDataPath() / "controls.json";
  std::error_code ec;
  if (fs::exists(own, ec)) controls_.loadFile(own.string());
  if (options_.controls) controls_.loadFile(*options_.controls);
  Screen::setSize(window_->width(), window_->height());
  Screen::setDpi(window_->dpi());

  const double fixedDt = r.options().frameDt;
  const auto start = clock::now();
  double prev = 0;
  auto shown = start;  // when the previous frame was shown
  for (uint64_t n = 0; !quit_; ++n) {
    frames_ = n;
    double t, dt;
    if (options_.fixedFrames) {
      t = static_cast<double>(n) * fixedDt;
      dt = fixedDt;
      // Downloads and loads make their next step, so runs repeat.
      BackgroundWork::instance().waitForNews(clock::now() + std::chrono::seconds(10));
    } else {
      t = std::chrono::duration<double>(clock::now() - start).count();
      dt = n == 0 ? 1.0 / 60 : std::max(1e-4, t - prev);
    }
    prev = t;
    if (hook_) hook_(e, *window_, n);
    events_.clear();
    WindowEvent ev;
    // A full frame's worth leaves the rest queued for the next frame: the
    // room is checked before an event is taken off the queue.
    while (events_.size() < events_.capacity() && window_->poll(ev)) events_.push_back(ev);
    lookX_ = lookY_ = 0;
    bool going = r.frame(t, dt, [&] {
      for (const WindowEvent& x : events_) handle(e, x);
      controls_.look(lookX_, lookY_, e.input());
      // Held throttle keys and pulled triggers move the shown throttle.
      controls_.step(static_cast<float>(dt), [&e](const std::string& name, float delta) {
        GameObject* o = e.findByName(name);
        Slider* s = o && o->activeInHierarchy() ? o->getComponent<Slider>() : nullptr;
        if (s && s->isInteractable())
          s->setValue(s->value() + delta * (s->maxValue() - s->minValue()));
      });
      // The help follows the form (the keys that work now, by their names).
      if (showHelp_ && n % 15 == 0) updateHelp(e);
    });
    // The last frame (the one that quit) is drawn too, for its screenshots.
    updateMouseMode(e);
    scene_.build(e, frame_, window_->width(), window_->height());
    // The window's overlays lie under the scene's canvases, so a dialog's
    // dimming covers them as it covers the rest of the screen.
    hud_.draw(e, frame_, ui_, n);
    ui_.build(frame_, Camera::main());
    drawHelp(frame_);
    device_->draw(frame_);
    takeScreenshots(t);
    window_->present();
    const auto now = clock::now();
    if (autoQuality_ && autoQuality_->frame(std::chrono::duration<double>(now - shown).count(),
                                            device_ && !frame_.views.empty())) {
      const DrawQuality& q = autoQuality_->quality();
      Log::info("drawing quality: " + std::to_string(1000 * autoQuality_->lastMeasured()) +
                " ms a frame is over the budget; now multisampling " + std::to_string(q.msaa) +
                ", shadow map " + std::to_string(q.shadowMapSize) + ", sky " +
                (q.sky ? "on" : "off"));
      applyQuality(q);
    }
    shown = now;
    if (n == 0) {
      Log::info("the first frame is drawn");
      // What the first frame did not need is started once it is shown.
      device_->prepare();
    }
    if (!going || StopSignals::requested()) break;
    if (!options_.vsync && !options_.fixedFrames) {
      // Without vsync, hold to the frame-rate target.
      int fps = e.platform().targetFrameRate();
      if (fps > 0) {
        auto due = start + std::chrono::duration_cast<clock::duration>(
                               std::chrono::duration<double>(t + 1.0 / fps));
        std::this_thread::sleep_until(due);
      }
    }
  }
  if (nextShot_ < options_.screenshots.size()) {
    // The run ended first: those show its last frame, drawn again (what was
    // shown is gone after the swap), and say so.
    for (size_t i = nextShot_; i < options_.screenshots.size(); ++i)
      Log::warning("the run ended at " + std::to_string(prev) + " s, before screenshot " +
                   options_.screenshots[i].file + ": it shows the last frame");
    device_->draw(frame_);
    takeScreenshots(1e300);
  }
}

bool App::startDrawing(sim::Runner& r) {
  std::string err;
  device_ = makeGlRenderDevice(err, deviceOptions_);
  if (!device_) {
    r.fail("drawing does not start: " + err);
    return false;
  }
  if (options_.quality == "auto") {
    int fps = r.engine().platform().targetFrameRate();
    autoQuality_ = std::make_unique<AutoQuality>(device_->renderer(), 1.0 / (fps > 0 ? fps : 60));
    if (autoQuality_->levelIndex() > 0)
      Log::info("drawing quality: " + device_->renderer() +
                " draws on the CPU; starting at the cheapest level");
    applyQuality(autoQuality_->quality());
  }
  return true;
}

void App::applyQuality(const DrawQuality& q) {
  if (device_) device_->setQuality(q);
  scene_.shadowsEnabled = q.shadowMapSize > 0;
}

}  // namespace tw::app
