#include "engine/render/PixelUi.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/render/FontAtlas.h"
#include "engine/render/Texture.h"

namespace tw {
namespace {

// Vertices snap to 1/256 of a pixel, as the GPU's rasteriser does; the edge
// functions are then exact integers, so triangles that share an edge split
// its pixels between them with neither gap nor overlap.
constexpr int kSubBits = 8;
constexpr int64_t kSub = int64_t{1} << kSubBits;
constexpr int64_t kHalf = kSub / 2;
// Farther out (4 million pixels) a triangle is left out rather than
// overflow the edge arithmetic.
constexpr float kMaxCoord = 4194304.0f;

int64_t floorDiv(int64_t n, int64_t d) {  // d > 0
  return n >= 0 ? n / d : -((-n + d - 1) / d);
}
int64_t ceilDiv(int64_t n, int64_t d) {
  return -floorDiv(-n, d);
}

// A float of 0..1 as the 8-bit value the GPU writes for it: the nearest,
// halves to even (0.3 is 76).
inline int toByte(float v) {
  v *= 255.0f;
  if (!(v > 0.0f)) return 0;  // also NaN
  return v >= 255.0f ? 255 : static_cast<int>(std::lrint(v));
}

// a * b / 255, rounded.
inline int mul255(int a, int b) {
  int t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

inline int lerp8(int a, int b, int w) {  // w 0..256
  return (a * (256 - w) + b * w + 128) >> 8;
}

// Byte offsets of the channels in a pixel.
struct Layout {
  int r, g, b, a;
};
constexpr Layout kRgba{0, 1, 2, 3};
constexpr Layout kBgrx{2, 1, 0, 3};

inline uint32_t pack(Layout l, int r, int g, int b, int a) {
  uint8_t p[4];
  p[l.r] = static_cast<uint8_t>(r);
  p[l.g] = static_cast<uint8_t>(g);
  p[l.b] = static_cast<uint8_t>(b);
  p[l.a] = static_cast<uint8_t>(a);
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// n pixels of one value: the first few one by one, then by doubling copies.
void fillPixels(uint8_t* p, int n, uint32_t value) {
  if (n <= 0) return;
  const int first = std::min(n, 8);
  for (int i = 0; i < first; ++i) std::memcpy(p + 4 * i, &value, 4);
  for (int done = first; done < n;) {
    const int k = std::min(done, n - done);
    std::memcpy(p + 4 * static_cast<size_t>(done), p, 4 * static_cast<size_t>(k));
    done += k;
  }
}

// Source over destination with (source alpha, one minus source alpha) for
// colour and alpha alike, in 8 bits.
inline void blend(uint8_t* p, Layout l, int r, int g, int b, int a) {
  if (a >= 255) {
    p[l.r] = static_cast<uint8_t>(r);
    p[l.g] = static_cast<uint8_t>(g);
    p[l.b] = static_cast<uint8_t>(b);
    p[l.a] = 255;
    return;
  }
  if (a <= 0) return;
  const int ia = 255 - a;
  p[l.r] = static_cast<uint8_t>(std::min(255, mul255(r, a) + mul255(p[l.r], ia)));
  p[l.g] = static_cast<uint8_t>(std::min(255, mul255(g, a) + mul255(p[l.g], ia)));
  p[l.b] = static_cast<uint8_t>(std::min(255, mul255(b, a) + mul255(p[l.b], ia)));
  p[l.a] = static_cast<uint8_t>(std::min(255, mul255(a, a) + mul255(p[l.a], ia)));
}

// Eight 16-bit lanes: four pixels, each channel in a lane of its own once
// split into the pixels' even and odd bytes.
using Lanes = uint16_t __attribute__((vector_size(16)));

// One source colour over a run of pixels: the colour's part is worked out
// once, the destination's part per pixel, four pixels at a time. The sum
// never passes 255 (a * x / 255 rounded is at most a for x up to 255).
void blendRun(uint8_t* p, int n, Layout l, int r, int g, int b, int a) {
  const int ia = 255 - a;
  const uint32_t src = pack(l, mul255(r, a), mul255(g, a), mul255(b, a), mul255(a, a));
  int i = 0;
  if (n >= 4) {
    const uint32_t four[4] = {src, src, src, src};
    Lanes s;
    std::memcpy(&s, four, 16);
    const Lanes even = s & 0xFF, odd = s >> 8;
    const Lanes k = Lanes{} + static_cast<uint16_t>(ia);
    for (; i + 4 <= n; i += 4) {
      Lanes d;
      std::memcpy(&d, p + 4 * i, 16);
      Lanes lo = (d & 0xFF) * k + 128;
      Lanes hi = (d >> 8) * k + 128;
      lo = (lo + (lo >> 8)) >> 8;
      hi = (hi + (hi >> 8)) >> 8;
      d = (lo + even) | ((hi + odd) << 8);
      std::memcpy(p + 4 * i, &d, 16);
    }
  }
  uint8_t sb[4];
  std::memcpy(sb, &src, 4);
  for (; i < n; ++i)
    for (int c = 0; c < 4; ++c)
      p[4 * i + c] = static_cast<uint8_t>(sb[c] + mul255(p[4 * i + c], ia));
}

// Bilinear sampling with clamping at the edges, texel centres at half
// coordinates, v from the first row: GL_LINEAR on GL_CLAMP_TO_EDGE.
struct Sampler {
  const uint8_t* data = nullptr;  // null: every texel is fully covered (255)
  int width = 1, height = 1, channels = 1;

  // Channel values 0..255 at (u, v) into out[0..channels).
  void sample(float u, float v, int out[4]) const {
    if (!data) {
      out[0] = out[1] = out[2] = out[3] = 255;
      return;
    }
    float tx = u * static_cast<float>(width) - 0.5f;
    float ty = v * static_cast<float>(height) - 0.5f;
    // Past the edges every sample is the edge texel; this also keeps the
    // integer conversions in range (and turns NaN into the first texel).
    tx = tx > -1.0f ? (tx < static_cast<float>(width) ? tx : static_cast<float>(width)) : -1.0f;
    ty = ty > -1.0f ? (ty < static_cast<float>(height) ? ty : static_cast<float>(height)) : -1.0f;
    const float fx0 = std::floor(tx), fy0 = std::floor(ty);
    const int wx = static_cast<int>((tx - fx0) * 256.0f + 0.5f);
    const int wy = static_cast<int>((ty - fy0) * 256.0f + 0.5f);
    const int x0 = static_cast<int>(fx0), y0 = static_cast<int>(fy0);
    const int xa = std::clamp(x0, 0, width - 1), xb = std::clamp(x0 + 1, 0, width - 1);
    const int ya = std::clamp(y0, 0, height - 1), yb = std::clamp(y0 + 1, 0, height - 1);
    const size_t stride = static_cast<size_t>(width) * channels;
    const uint8_t* r0 = data + static_cast<size_t>(ya) * stride;
    const uint8_t* r1 = data + static_cast<size_t>(yb) * stride;
    const size_t ca = static_cast<size_t>(xa) * channels, cb = static_cast<size_t>(xb) * channels;
    for (int c = 0; c < channels; ++c)
      out[c] = lerp8(lerp8(r0[ca + c], r0[cb + c], wx), lerp8(r1[ca + c], r1[cb + c], wx), wy);
  }
};

// A value across a triangle: at pixel (x, y) it is base + dx * x + dy * y.
struct Plane {
  double base = 0, dx = 0, dy = 0;
};

struct Target {
  uint8_t* pixels;
  int pitch, width, height;
  Layout layout;
  // The row of pixels `j` rows up from the bottom.
  uint8_t* row(int j) const { return pixels + static_cast<ptrdiff_t>(height - 1 - j) * pitch; }
};

class TriangleDrawer {
 public:
  TriangleDrawer(const Target& t, const Sampler& s, bool atlas) : t_(t), s_(s), atlas_(atlas) {}

  void draw(const UiVertex& a, const UiVertex& b, const UiVertex& c) {
    const UiVertex* v[3] = {&a, &b, &c};
    int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
      const float x = v[i]->position.x, y = v[i]->position.y;
      if (!(std::fabs(x) < kMaxCoord && std::fabs(y) < kMaxCoord)) return;  // also NaN
      X[i] = std::llround(static_cast<double>(x) * kSub);
      Y[i] = std::llround(static_cast<double>(y) * kSub);
    }
    int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
    if (area == 0) return;
    if (area < 0) {  // counter-clockwise from here on: the inside is left of each edge
      std::swap(v[1], v[2]);
      std::swap(X[1], X[2]);
      std::swap(Y[1], Y[2]);
      area = -area;
    }
    const int64_t yMin = std::min({Y[0], Y[1], Y[2]}), yMax = std::max({Y[0], Y[1], Y[2]});
    const int64_t xMin = std::min({X[0], X[1], X[2]}), xMax = std::max({X[0], X[1], X[2]});
    rowLo_ = static_cast<int>(std::max<int64_t>(0, ceilDiv(yMin - kHalf, kSub)));
    rowHi_ = static_cast<int>(std::min<int64_t>(t_.height - 1, floorDiv(yMax - kHalf, kSub)));
    colLo_ = static_cast<int>(std::max<int64_t>(0, ceilDiv(xMin - kHalf, kSub)));
    colHi_ = static_cast<int>(std::min<int64_t>(t_.width - 1, floorDiv(xMax - kHalf, kSub)));
    if (rowLo_ > rowHi_ || colLo_ > colHi_) return;
    for (int e = 0; e < 3; ++e) {
      const int i = e, k = (e + 1) % 3;
      // E(p) = A px + B py + C, positive inside.
      A_[e] = -(Y[k] - Y[i]);
      B_[e] = X[k] - X[i];
      C_[e] = -(A_[e] * X[i] + B_[e] * Y[i]);
      // A pixel centre on an edge belongs to the triangle on its right or,
      // for a level edge, the one above it; a shared edge lies on the
      // right of one of its triangles and the left of the other.
      const bool owns = A_[e] > 0 || (A_[e] == 0 && B_[e] > 0);
      if (!owns) C_[e] -= 1;
    }

    const bool sameColor = v[0]->color == v[1]->color && v[0]->color == v[2]->color;
    const bool sameUv = v[0]->uv.x == v[1]->uv.x && v[0]->uv.x == v[2]->uv.x &&
                        v[0]->uv.y == v[1]->uv.y && v[0]->uv.y == v[2]->uv.y;
    if (sameColor && (sameUv || (atlas_ && !s_.data))) {
      int r, g, b, al;
      shade(v[0]->color, v[0]->uv.x, v[0]->uv.y, r, g, b, al);
      if (al <= 0) return;
      if (al >= 255) {
        const uint32_t value = pack(t_.layout, r, g, b, 255);
        spans([&](uint8_t* row, int lo, int hi, int) {
          fillPixels(row + 4 * lo, hi - lo + 1, value);
        });
      } else {
        spans([&](uint8_t* row, int lo, int hi, int) {
          blendRun(row + 4 * lo, hi - lo + 1, t_.layout, r, g, b, al);
        });
      }
      return;
    }

    // Per-pixel values from the snapped corners, as the GPU sets them up.
    double px[3], py[3];
    for (int i = 0; i < 3; ++i) {
      px[i] = static_cast<double>(X[i]) / kSub;
      py[i] = static_cast<double>(Y[i]) / kSub;
    }
    const double det = (px[1] - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (py[1] - py[0]);
    auto plane = [&](float a0, float a1, float a2) {
      Plane p;
      const double d1 = static_cast<double>(a1) - a0, d2 = static_cast<double>(a2) - a0;
      p.dx = (d1 * (py[2] - py[0]) - d2 * (py[1] - py[0])) / det;
      p.dy = (d2 * (px[1] - px[0]) - d1 * (px[2] - px[0])) / det;
      p.base = a0 - p.dx * px[0] - p.dy * py[0];
      return p;
    };
    const Color c0 = v[0]->color, c1 = v[1]->color, c2 = v[2]->color;
    Plane pl[6];
    int n = 0;
    if (!sameUv) {
      pl[n++] = plane(v[0]->uv.x, v[1]->uv.x, v[2]->uv.x);
      pl[n++] = plane(v[0]->uv.y, v[1]->uv.y, v[2]->uv.y);
    }
    if (!sameColor) {
      pl[n++] = plane(c0.r, c1.r, c2.r);
      pl[n++] = plane(c0.g, c1.g, c2.g);
      pl[n++] = plane(c0.b, c1.b, c2.b);
      pl[n++] = plane(c0.a, c1.a, c2.a);
    }
    const Layout l = t_.layout;
    spans([&](uint8_t* row, int lo, int hi, int j) {
      // Values at the centre of the run's first pixel, then stepped.
      float at[6], step[6];
      const double cy = j + 0.5, cx = lo + 0.5;
      for (int k = 0; k < n; ++k) {
        at[k] = static_cast<float>(pl[k].base + pl[k].dx * cx + pl[k].dy * cy);
        step[k] = static_cast<float>(pl[k].dx);
      }
      Color col = c0;
      float u = v[0]->uv.x, vv = v[0]->uv.y;
      uint8_t* p = row + 4 * lo;
      for (int i = 0; i <= hi - lo; ++i, p += 4) {
        const float fi = static_cast<float>(i);
        int k = 0;
        if (!sameUv) {
          u = at[0] + step[0] * fi;
          vv = at[1] + step[1] * fi;
          k = 2;
        }
        if (!sameColor) {
          col = {at[k] + step[k] * fi, at[k + 1] + step[k + 1] * fi, at[k + 2] + step[k + 2] * fi,
                 at[k + 3] + step[k + 3] * fi};
        }
        int r, g, b, al;
        shade(col, u, vv, r, g, b, al);
        blend(p, l, r, g, b, al);
      }
    });
  }

 private:
  // The fragment colour in 8 bits: the vertex colour with the atlas's
  // coverage in its alpha, or times the texture's texel.
  void shade(const Color& c, float u, float v, int& r, int& g, int& b, int& a) const {
    int s[4] = {255, 255, 255, 255};
    s_.sample(u, v, s);
    constexpr float k = 1.0f / 255.0f;
    if (atlas_) {
      r = toByte(c.r);
      g = toByte(c.g);
      b = toByte(c.b);
      a = toByte(c.a * (static_cast<float>(s[0]) * k));
    } else {
      r = toByte(c.r * (static_cast<float>(s[0]) * k));
      g = toByte(c.g * (static_cast<float>(s[1]) * k));
      b = toByte(c.b * (static_cast<float>(s[2]) * k));
      a = toByte(c.a * (static_cast<float>(s[3]) * k));
    }
  }

  // Calls fn(row, first, last, j) for each row's run of covered pixels
  // (inclusive), rows counted up from the bottom.
  template <class Fn>
  void spans(Fn&& fn) const {
    for (int j = rowLo_; j <= rowHi_; ++j) {
      const int64_t cy = static_cast<int64_t>(j) * kSub + kHalf;
      int64_t lo = colLo_, hi = colHi_;
      bool empty = false;
      for (int e = 0; e < 3 && !empty; ++e) {
        // Inside where K + A * kSub * i >= 0, i the pixel's column.
        const int64_t k = B_[e] * cy + C_[e] + A_[e] * kHalf;
        const int64_t a = A_[e] * kSub;
        if (a > 0)
          lo = std::max(lo, ceilDiv(-k, a));
        else if (a < 0)
          hi = std::min(hi, floorDiv(k, -a));
        else if (k < 0)
          empty = true;
      }
      if (empty || lo > hi) continue;
      fn(t_.row(j), static_cast<int>(lo), static_cast<int>(hi), j);
    }
  }

  const Target& t_;
  const Sampler& s_;
  bool atlas_;
  int64_t A_[3] = {}, B_[3] = {}, C_[3] = {};
  int rowLo_ = 0, rowHi_ = -1, colLo_ = 0, colHi_ = -1;
};

}  // namespace

bool drawUiPixels(const RenderFrame& f, uint8_t* pixels, int pitch, PixelOrder order) {
  if (!f.views.empty() || !pixels || f.width < 1 || f.height < 1 || pitch < 4 * f.width)
    return false;
  const Target t{pixels, pitch, f.width, f.height, order == PixelOrder::Rgba ? kRgba : kBgrx};
  const uint32_t black = pack(t.layout, 0, 0, 0, 255);
  for (int j = 0; j < t.height; ++j) fillPixels(t.row(j), t.width, black);

  Sampler atlas;
  if (f.font &&
      f.font->pixels().size() == static_cast<size_t>(FontAtlas::kSize) * FontAtlas::kSize) {
    atlas.data = f.font->pixels().data();
    atlas.width = atlas.height = FontAtlas::kSize;
  }
  const size_t total = f.ui.size();
  for (const UiBatch& batch : f.uiBatches) {
    const size_t first = std::min<size_t>(batch.firstVertex, total);
    const size_t count = std::min<size_t>(batch.vertexCount, total - first);
    const bool useAtlas = batch.text || !batch.texture;
    Sampler colour;
    if (!useAtlas) {
      const Texture& tex = *batch.texture;
      if (tex.width() < 1 || tex.height() < 1 ||
          tex.pixels().size() < static_cast<size_t>(tex.width()) * tex.height() * 4)
        continue;
      colour = {tex.pixels().data(), tex.width(), tex.height(), 4};
    }
    TriangleDrawer drawer(t, useAtlas ? atlas : colour, useAtlas);
    const UiVertex* v = f.ui.data() + first;
    for (size_t i = 0; i + 2 < count; i += 3) drawer.draw(v[i], v[i + 1], v[i + 2]);
  }
  return true;
}

}  // namespace tw
