#include "engine/core/Screen.h"

#include <string>

#include "engine/core/Log.h"

namespace tw {
namespace {

struct ScreenState {
  int width = 1280;
  int height = 720;
  float dpi = 160;
  uint32_t generation = 0;
};

ScreenState& state() {
  static ScreenState s;
  return s;
}

}  // namespace

int Screen::width() {
  return state().width;
}
int Screen::height() {
  return state().height;
}
float Screen::dpi() {
  return state().dpi;
}
uint32_t Screen::generation() {
  return state().generation;
}

void Screen::setSize(int width, int height) {
  if (width < 1 || height < 1) {
    Log::warning("screen size " + std::to_string(width) + "x" + std::to_string(height) +
                 " refused");
    return;
  }
  ScreenState& s = state();
  if (s.width == width && s.height == height) return;
  s.width = width;
  s.height = height;
  ++s.generation;
}

void Screen::setDpi(float dpi) {
  if (dpi > 0) state().dpi = dpi;
}

void Screen::reset() {
  uint32_t g = state().generation;
  state() = ScreenState{};
  state().generation = g + 1;
}

}  // namespace tw
