// The window: SDL2 with an OpenGL 3.3 core or OpenGL ES 3.0 context,
// keyboard, mouse, touch and game controllers (the desktop's and, through
// SDL's activity, Android's).
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "engine/core/Log.h"
#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>
#include <sanitizer/lsan_interface.h>

#include <string>
#include <string_view>
#endif
#include "engine/platform/DriverAllocations.h"
#include "engine/platform/Window.h"

namespace tw {
namespace {

// Mesa unloads the display's driver when the display closes, and what the
// driver still holds then (its state is kept from its own data) would read
// as leaked: sanitizer builds keep the drivers loaded to the end.
void keepDisplayDriversLoaded() {
#if defined(__SANITIZE_ADDRESS__)
  std::vector<std::string> drivers;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        std::string_view name = info->dlpi_name ? info->dlpi_name : "";
        if (name.ends_with("_dri.so"))
          static_cast<std::vector<std::string>*>(out)->emplace_back(name);
        return 0;
      },
      &drivers);
  for (const std::string& d : drivers) dlopen(d.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}

const char* keyName(SDL_Keycode k) {
  static const char* letters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                  "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
  static const char* digits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  static const char* fkeys[] = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                "F7", "F8", "F9", "F10", "F11", "F12"};
  if (k >= SDLK_a && k <= SDLK_z) return letters[k - SDLK_a];
  if (k >= SDLK_0 && k <= SDLK_9) return digits[k - SDLK_0];
  if (k >= SDLK_F1 && k <= SDLK_F12) return fkeys[k - SDLK_F1];
  switch (k) {
    case SDLK_SPACE:
      return "Space";
    case SDLK_RETURN:
      return "Return";
    case SDLK_ESCAPE:
      return "Escape";
    case SDLK_TAB:
      return "Tab";
    case SDLK_BACKSPACE:
      return "Backspace";
    case SDLK_LEFT:
      return "Left";
    case SDLK_RIGHT:
      return "Right";
    case SDLK_UP:
      return "Up";
    case SDLK_DOWN:
      return "Down";
    case SDLK_LSHIFT:
      return "LeftShift";
    case SDLK_RSHIFT:
      return "RightShift";
    case SDLK_LCTRL:
      return "LeftCtrl";
    case SDLK_RCTRL:
      return "RightCtrl";
    case SDLK_LALT:
      return "LeftAlt";
    case SDLK_RALT:
      return "RightAlt";
    case SDLK_MINUS:
      return "Minus";
    case SDLK_EQUALS:
      return "Equals";
    case SDLK_COMMA:
      return "Comma";
    case SDLK_PERIOD:
      return "Period";
    case SDLK_SLASH:
      return "Slash";
    case SDLK_AC_BACK:
      return "Back";  // a phone's back button
    default:
      return nullptr;
  }
}

const char* padButtonName(Uint8 b) {
  switch (b) {
    case SDL_CONTROLLER_BUTTON_A:
      return "PadA";
    case SDL_CONTROLLER_BUTTON_B:
      return "PadB";
    case SDL_CONTROLLER_BUTTON_X:
      return "PadX";
    case SDL_CONTROLLER_BUTTON_Y:
      return "PadY";
    case SDL_CONTROLLER_BUTTON_BACK:
      return "PadBack";
    case SDL_CONTROLLER_BUTTON_GUIDE:
      return "PadGuide";
    case SDL_CONTROLLER_BUTTON_START:
      return "PadStart";
    case SDL_CONTROLLER_BUTTON_LEFTSTICK:
      return "PadLS";
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
      return "PadRS";
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      return "PadLB";
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return "PadRB";
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return "PadUp";
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return "PadDown";
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return "PadLeft";
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return "PadRight";
    default:
      return nullptr;
  }
}

const char* padAxisName(Uint8 a) {
  switch (a) {
    case SDL_CONTROLLER_AXIS_LEFTX:
      return "PadLeftX";
    case SDL_CONTROLLER_AXIS_LEFTY:
      return "PadLeftY";
    case SDL_CONTROLLER_AXIS_RIGHTX:
      return "PadRightX";
    case SDL_CONTROLLER_AXIS_RIGHTY:
      return "PadRightY";
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
      return "PadLT";
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
      return "PadRT";
    default:
      return nullptr;
  }
}

// The context SDL makes with the next window; ES only where asked.
void setContextAttributes(bool es) {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                      es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
}

const char* apiName(bool es) {
  return es ? "OpenGL ES 3.0" : "OpenGL 3.3 core";
}

class SdlWindow : public Window {
 public:
  ~SdlWindow() override {
    for (SDL_GameController* c : pads_)
      if (c) SDL_GameControllerClose(c);
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    if (padsStarted_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  bool open(const WindowOptions& o, std::string& err) {
    [[maybe_unused]] DriverAllocations driver;
    options_ = o;
    fullscreen_ = o.fullscreen;
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // fingers come as fingers only
    // Game pads start after the first frame is shown (see present()).
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      err = std::string("SDL video did not start: ") + SDL_GetError();
      return false;
    }
    return openDrawing(err);
  }

  Uint32 windowFlags() const {
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_OPENGL;
    if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    return flags;
  }

  // The window with SDL's drawing context.
  bool openDrawing(std::string& err) {
    const WindowOptions& o = options_;
    setContextAttributes(o.glEs);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    // No multisampling in the window itself: the drawing device smooths the
    // scene's edges in a buffer of its own, made when a scene is first drawn
    // (a multisampled window costs every frame from the first, the interface
    // alone included, and on software drivers much of the start).
    const Uint32 flags = windowFlags();
    window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               std::max(1, o.width), std::max(1, o.height), flags);
    if (!window_) {
      err = std::string("no window: ") + SDL_GetError();
      return false;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
      // The other API, in a window of its own: on some systems the window's
      // pixel formats already depend on the API (EGL's configurations).
      const bool other = !o.glEs;
      Log::warning(std::string("no ") + apiName(o.glEs) + " context (" + SDL_GetError() +
                   "): trying " + apiName(other));
      SDL_DestroyWindow(window_);
      setContextAttributes(other);
      window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                 std::max(1, o.width), std::max(1, o.height), flags);
      if (window_) context_ = SDL_GL_CreateContext(window_);
      if (!context_) {
        err = std::string("no ") + apiName(o.glEs) + " or " + apiName(other) +
              " context: " + SDL_GetError();
        return false;
      }
    }
    SDL_GL_MakeCurrent(window_, context_);
    keepDisplayDriversLoaded();
    if (o.vsync && SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
    if (!o.vsync) SDL_GL_SetSwapInterval(0);
    return true;
  }

  bool poll(WindowEvent& e) override {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
      e = WindowEvent{};
      if (translate(ev, e)) return true;
    }
    return false;
  }

  void present() override {
    SDL_GL_SwapWindow(window_);
    if (!padsStarted_) {
      // Scanning the input devices is not on the way to the first picture:
      // it starts once that is shown, and pads already plugged in arrive as
      // connection events at the next poll.
      padsStarted_ = true;
      [[maybe_unused]] DriverAllocations driver;
      if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        Log::warning(std::string("game pads are not read: ") + SDL_GetError());
    }
  }

  int width() const override {
    int w = 0, h = 0;
    drawableSize(w, h);
    return std::max(1, w);
  }
  int height() const override {
    int w = 0, h = 0;
    drawableSize(w, h);
    return std::max(1, h);
  }
  void drawableSize(int& w, int& h) const {
    if (context_)
      SDL_GL_GetDrawableSize(window_, &w, &h);
    else
      SDL_GetWindowSizeInPixels(window_, &w, &h);
  }
  float dpi() const override {
    float d = 0;
    int display = SDL_GetWindowDisplayIndex(window_);
    if (display >= 0 && SDL_GetDisplayDPI(display, &d, nullptr, nullptr) == 0 && d > 0) return d;
    return 96;
  }
  bool fullscreen() const override { return fullscreen_; }
  void setFullscreen(bool on) override {
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0)
      fullscreen_ = on;
  }
  void setRelativeMouse(bool on) override {
    if (on == relative_) return;
    if (SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) == 0) relative_ = on;
  }
  bool relativeMouse() const override { return relative_; }

 private:
  // Window points to drawable pixels, y up.
  void toPixels(float wx, float wy, float& x, float& y) const {
    int ww = 1, wh = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    float sx = static_cast<float>(width()) / static_cast<float>(std::max(1, ww));
    float sy = static_cast<float>(height()) / static_cast<float>(std::max(1, wh));
    x = wx * sx;
    y = static_cast<float>(height()) - wy * sy;
  }

  bool translate(const SDL_Event& ev, WindowEvent& e) {
    using T = WindowEvent::Type;
    switch (ev.type) {
      case SDL_QUIT:
        e.type = T::Quit;
        return true;
      case SDL_APP_WILLENTERBACKGROUND:
        e.type = T::Background;
        return true;
      case SDL_APP_DIDENTERFOREGROUND:
        e.type = T::Foreground;
        return true;
      case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          e.type = T::Resized;
          return true;
        }
        if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          e.type = T::FocusLost;
          return true;
        }
        return false;
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        if (ev.key.repeat) return false;
        const char* n = keyName(ev.key.keysym.sym);
        if (!n) return false;
        e.type = ev.type == SDL_KEYDOWN ? T::KeyDown : T::KeyUp;
        e.name = n;
        return true;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
        if (ev.button.which == SDL_TOUCH_MOUSEID) return false;
        e.type = ev.type == SDL_MOUSEBUTTONDOWN ? T::MouseDown : T::MouseUp;
        e.button = ev.button.button == SDL_BUTTON_LEFT     ? 1
                   : ev.button.button == SDL_BUTTON_MIDDLE ? 2
                                                           : 3;
        toPixels(static_cast<float>(ev.button.x), static_cast<float>(ev.button.y), e.x, e.y);
        return true;
      case SDL_MOUSEMOTION:
        if (ev.motion.which == SDL_TOUCH_MOUSEID) return false;
        e.type = T::MouseMove;
        toPixels(static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y), e.x, e.y);
        e.dx = static_cast<float>(ev.motion.xrel);
        e.dy = -static_cast<float>(ev.motion.yrel);
        return true;
      case SDL_MOUSEWHEEL:
        e.type = T::MouseWheel;
        e.dy = static_cast<float>(ev.wheel.y);
        return true;
      case SDL_FINGERDOWN:
      case SDL_FINGERUP:
      case SDL_FINGERMOTION:
        e.type = ev.type == SDL_FINGERDOWN ? T::FingerDown
                 : ev.type == SDL_FINGERUP ? T::FingerUp
                                           : T::FingerMove;
        e.id = static_cast<int64_t>(ev.tfinger.fingerId);
        // Fingers come as fractions of the window.
        e.x = ev.tfinger.x * static_cast<float>(width());
        e.y = (1 - ev.tfinger.y) * static_cast<float>(height());
        return true;
      case SDL_CONTROLLERDEVICEADDED: {
        SDL_GameController* c = SDL_GameControllerOpen(ev.cdevice.which);
        if (c) {
          pads_.push_back(c);
          Log::info(std::string("game pad connected: ") +
                    (SDL_GameControllerName(c) ? SDL_GameControllerName(c) : "unnamed"));
        }
        return false;
      }
      case SDL_CONTROLLERDEVICEREMOVED: {
        SDL_GameController* gone = SDL_GameControllerFromInstanceID(ev.cdevice.which);
        pads_.erase(std::remove(pads_.begin(), pads_.end(), gone), pads_.end());
        if (gone) SDL_GameControllerClose(gone);
        return false;
      }
      case SDL_CONTROLLERBUTTONDOWN:
      case SDL_CONTROLLERBUTTONUP: {
        const char* n = padButtonName(ev.cbutton.button);
        if (!n) return false;
        e.type = ev.type == SDL_CONTROLLERBUTTONDOWN ? T::PadButtonDown : T::PadButtonUp;
        e.name = n;
        return true;
      }
      case SDL_CONTROLLERAXISMOTION: {
        const char* n = padAxisName(ev.caxis.axis);
        if (!n) return false;
        e.type = T::PadAxis;
        e.name = n;
        float v = static_cast<float>(ev.caxis.value) / 32767.0f;
        // Sticks report down as positive; the game counts up as positive.
        if (ev.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY ||
            ev.caxis.axis == SDL_CONTROLLER_AXIS_RIGHTY)
          v = -v;
        e.value = std::clamp(v, -1.0f, 1.0f);
        return true;
      }
      default:
        return false;
    }
  }

  WindowOptions options_;
  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  std::vector<SDL_GameController*> pads_;
  bool fullscreen_ = false;
  bool relative_ = false;
  bool padsStarted_ = false;
};

}  // namespace

void prepareWindowSystem() {
#if defined(__unix__) && !defined(__ANDROID__)
  // The game takes no typed text, so the input method needs no compose table:
  // reading the locale's whole table (thousands of sequences) is about 10 ms
  // of every start. A table the player names is kept.
  setenv("XCOMPOSEFILE", "/dev/null", 0);
  // With no session bus to reach, the D-Bus clients in the process (SDL's,
  // the sound server's) would have one launched for the display: a fork and
  // an exec on the way to the first picture, and a daemon that outlives the
  // game. A bus named in the environment or at the user's runtime folder is
  // used as ever.
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!bus || !*bus) {
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    if (!run || !*run || !std::filesystem::exists(std::filesystem::path(run) / "bus", ec))
      setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  }
#endif
}

std::unique_ptr<Window> makeSdlWindow(const WindowOptions& options, std::string& err) {
  auto w = std::make_unique<SdlWindow>();
  if (!w->open(options, err)) return nullptr;
  return w;
}

}  // namespace tw
