#pragma once
// The window seam: a window with a drawing context, and the events of the
// devices that reach it (keys, mouse, fingers, game pads). One file per
// platform implements it (SDL2 on the desktop; an Android activity through
// SDL is the same file). Positions are drawable pixels, origin bottom left,
// as the interface counts them.
#include <cstdint>
#include <memory>
#include <string>

namespace tw {

struct WindowOptions {
  std::string title = "Twinform";
  int width = 1280;
  int height = 720;
  bool fullscreen = false;
  bool vsync = true;
  // An OpenGL ES 3.0 context instead of OpenGL 3.3 core (phones); when the
  // one asked for cannot be made, the window tries the other.
#if defined(__ANDROID__)
  bool glEs = true;
#else
  bool glEs = false;
#endif
};

struct WindowEvent {
  enum class Type {
    None,
    Quit,
    Resized,
    KeyDown,  // `name`: "A".."Z", "0".."9", "Space", "Left", "F1", ... (ControlMap)
    KeyUp,
    MouseDown,  // `button` 1 left, 2 middle, 3 right; x, y
    MouseUp,
    MouseMove,   // x, y and the motion dx, dy (also in relative mode)
    MouseWheel,  // dy: steps, positive away from the player
    FingerDown,  // `id` a finger; x, y
    FingerUp,
    FingerMove,
    PadButtonDown,  // `name`: "PadA", "PadB", "PadX", "PadY", "PadLB", "PadRB", "PadBack",
                    // "PadStart", "PadGuide", "PadLS", "PadRS", "PadUp", "PadDown",
                    // "PadLeft", "PadRight"
    PadButtonUp,
    PadAxis,  // `name`: "PadLeftX", "PadLeftY", "PadRightX", "PadRightY", "PadLT", "PadRT";
              // `value` −1..1 (triggers 0..1), up positive
    FocusLost,
    Background,  // the app goes to the background (a phone's home button)
    Foreground,
  };
  Type type = Type::None;
  const char* name = "";  // static text
  int button = 0;
  int64_t id = 0;
  float x = 0, y = 0, dx = 0, dy = 0;
  float value = 0;
};

class Window {
 public:
  virtual ~Window() = default;
  // The next waiting event; false when there is none.
  virtual bool poll(WindowEvent& e) = 0;
  // Shows what was drawn.
  virtual void present() = 0;
  virtual int width() const = 0;  // drawable pixels
  virtual int height() const = 0;
  virtual float dpi() const = 0;
  virtual bool fullscreen() const = 0;
  virtual void setFullscreen(bool on) = 0;
  // The mouse hidden and held in the window, reporting only motion.
  virtual void setRelativeMouse(bool on) = 0;
  virtual bool relativeMouse() const = 0;
};

// Called first in main, before any thread starts: settles what the window
// system reads from the process's environment as it starts.
void prepareWindowSystem();

// Null with the reason in `err` when no window with an OpenGL 3.3 core or
// OpenGL ES 3.0 context opens (no display, no driver).
std::unique_ptr<Window> makeSdlWindow(const WindowOptions& options, std::string& err);

}  // namespace tw
