// Reading a window's pixels in the real-window tests: a screenshot's texel
// as its red, green and blue parts.
#pragma once

#include <cstdint>

#include "engine/render/Texture.h"

namespace tw::test {

struct Rgb {
  int r, g, b;
};

// Pixel (x, y) of `t`, rows counted as the texture stores them.
inline Rgb at(const Texture& t, int x, int y) {
  uint32_t p = t.pixel(x, y);
  return {static_cast<int>(p >> 24), static_cast<int>((p >> 16) & 255),
          static_cast<int>((p >> 8) & 255)};
}

}  // namespace tw::test
