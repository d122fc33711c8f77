#pragma once
// An OpenGL 3.3 core context of our own on an X11 window that was made
// without one (the desktop's window whose first frame is drawn on the CPU):
// a configuration of the window's own visual, the context current on the
// calling thread, buffer swaps and the swap interval. Desktop X11 only.
#include <memory>
#include <string>

namespace tw {

class GlxContext {
 public:
  virtual ~GlxContext() = default;
  virtual void swap() = 0;
  // 1: wait for the display's refresh, 0: do not, −1: wait unless late
  // (where the driver offers it; else 1). False when the driver sets none.
  virtual bool setSwapInterval(int interval) = 0;
};

// `display` is the window's Display*, `window` its X window. Null with the
// reason in `err` when the window's visual has no OpenGL configuration or no
// 3.3 core context can be made on it.
std::unique_ptr<GlxContext> makeGlxContext(void* display, unsigned long window, std::string& err);

}  // namespace tw
