#pragma once
// The drawable area in pixels. The window (or the headless runner) sets it;
// canvases and cameras read it.
#include <cstdint>

namespace tw {

class Screen {
 public:
  static int width();
  static int height();
  static float dpi();
  // Sizes below 1 are refused with a warning.
  static void setSize(int width, int height);
  static void setDpi(float dpi);
  // Goes up with every change of size, so readers can tell when to relayout.
  static uint32_t generation();
  // Back to the headless default of 1280 x 720 at 160 dpi.
  static void reset();
};

}  // namespace tw
