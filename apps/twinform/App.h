#pragma once
// The app in a window: the runner's engine, content, settings and host
// (twinform-sim's options all hold), shown in an SDL window through OpenGL,
// with sound on OpenAL, and played with mouse, touch, keyboard or game pad.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "apps/twinform/AppOptions.h"
#include "apps/twinform/Hud.h"
#include "engine/platform/ControlMap.h"
#include "engine/platform/Window.h"
#include "engine/render/AutoQuality.h"
#include "engine/render/FontAtlas.h"
#include "engine/render/FrameBuilder.h"
#include "engine/render/RenderFrame.h"
#include "engine/render/UiBuilder.h"

namespace tw {
class Engine;
namespace sim {
class Runner;
}
}  // namespace tw

namespace tw::app {

class App {
 public:
  App();
  ~App();
  // The command line without the program's name; the exit code.
  int run(std::vector<std::string> args);

  // For tests that drive the app in their own process: the run's output
  // lines go to `out` instead of standard output, and `hook` runs at the
  // start of every frame, before the window's events are read (so events it
  // hands to the window arrive in that frame).
  using FrameHook = std::function<void(Engine&, Window&, uint64_t frame)>;
  void setOutput(std::function<void(std::string_view line)> out) { out_ = std::move(out); }
  void setFrameHook(FrameHook hook) { hook_ = std::move(hook); }
  // Whether the help overlay is shown, and its lines (what the keys and pad
  // do in this game and form).
  bool helpShown() const { return showHelp_; }
  const std::vector<std::string>& helpLines() const { return help_; }

 private:
  void loop(sim::Runner& r);
  void handle(Engine& e, const WindowEvent& ev);
  void updateMouseMode(Engine& e);
  void drawHelp(RenderFrame& f);
  // The help's lines for what the screen offers now.
  void updateHelp(Engine& e);
  bool takeScreenshots(double t);
  // Starts the drawing device on the window's context.
  bool startDrawing(sim::Runner& r);
  void applyQuality(const DrawQuality& q);
  int fingerPointer(int64_t finger, bool claim);

  AppOptions options_;
  std::function<void(std::string_view)> out_;
  FrameHook hook_;
  std::unique_ptr<Window> window_;
  std::unique_ptr<RenderDevice> device_;
  GlDeviceOptions deviceOptions_;
  std::unique_ptr<AutoQuality> autoQuality_;  // with --quality auto, once drawing starts
  FontAtlas font_;
  FrameBuilder scene_;
  UiBuilder ui_{font_};
  RenderFrame frame_;
  ControlMap controls_;
  Hud hud_;
  std::vector<WindowEvent> events_;
  std::vector<uint8_t> pixels_;
  std::vector<std::string> help_;
  size_t nextShot_ = 0;
  bool showHelp_ = false;
  bool quit_ = false;
  bool freeLook_ = false;
  bool escapedLock_ = false;  // Escape gave the mouse back during this lock
  float lookX_ = 0, lookY_ = 0;
  int64_t fingers_[10] = {};  // finger of pointer id 1..9 (0: free)
  uint64_t frames_ = 0;
};

}  // namespace tw::app
