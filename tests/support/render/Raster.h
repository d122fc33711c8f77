// A tiny rasteriser for checking drawn interface geometry without a GPU:
// triangles cover pixel centres; later ones overwrite.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Vector.h"

namespace tw::test {

struct Raster {
  int w, h;
  std::vector<Color> px;
  Raster(int w_, int h_) : w(w_), h(h_), px(static_cast<size_t>(w_) * h_, Color::clear()) {}
  Color at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
  void tri(Vec2 a, Vec2 b, Vec2 c, Color col) {
    auto edge = [](Vec2 p, Vec2 q, Vec2 r) {
      return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
    };
    float area = edge(a, b, c);
    if (std::fabs(area) < 1e-9f) return;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        Vec2 p{x + 0.5f, y + 0.5f};
        float w0 = edge(b, c, p) / area, w1 = edge(c, a, p) / area, w2 = edge(a, b, p) / area;
        if (w0 >= 0 && w1 >= 0 && w2 >= 0) px[static_cast<size_t>(y) * w + x] = col;
      }
  }
  // Coverage of the whole image, 0..1.
  float covered() const {
    int n = 0;
    for (const Color& c : px) n += c.a > 0;
    return static_cast<float>(n) / static_cast<float>(px.size());
  }
};

}  // namespace tw::test
