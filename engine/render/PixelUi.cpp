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
  if (v >= 255.0f) return 255;
  // Adding and taking away 1.5 * 2^23 leaves v rounded as the FPU rounds:
  // to the nearest, halves to even (without a call, unlike lrint).
  constexpr float kMagic = 12582912.0f;
  return static_cast<int>((v + kMagic) - kMagic);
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
    // Through the device's float steps (the interface's vertex shader, then
    // the viewport) before snapping, so that a corner a hair off the grid
    // snaps where the GPU snaps it.
    const float fw = static_cast<float>(t_.width), fh = static_cast<float>(t_.height);
    const float hw = fw * 0.5f, hh = fh * 0.5f;
    for (int i = 0; i < 3; ++i) {
      const float x = v[i]->position.x, y = v[i]->position.y;
      if (!(std::fabs(x) < kMaxCoord && std::fabs(y) < kMaxCoord)) return;  // also NaN
      const float nx = x / fw * 2.0f - 1.0f, ny = y / fh * 2.0f - 1.0f;
      X[i] = std::llrint(static_cast<double>(nx * hw + hw) * kSub);
      Y[i] = std::llrint(static_cast<double>(ny * hh + hh) * kSub);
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
    // Texel coordinates in 256ths of a texel, texel centres on whole ones.
    auto texels = [](Plane p, int size) {
      const double k = 256.0 * size;
      return Plane{p.base * k - 128, p.dx * k, p.dy * k};
    };
    if (sameColor && s_.data) {
      const Plane tu = texels(plane(v[0]->uv.x, v[1]->uv.x, v[2]->uv.x), s_.width);
      const Plane tv = texels(plane(v[0]->uv.y, v[1]->uv.y, v[2]->uv.y), s_.height);
      if (atlas_)
        coverageSpans(tu, tv, v[0]->color);
      else
        textureSpans(tu, tv, v[0]->color);
      return;
    }

    // Anything else (colour ramps, mostly): every value per pixel.
    const Color c0 = v[0]->color, c1 = v[1]->color, c2 = v[2]->color;
    Plane pl[6];
    int n = 0;
    // A texture's texels through its halved copies where it is shrunk;
    // the atlas's straight.
    const bool mipmapped = !atlas_ && s_.data;
    Lod lod;
    if (!sameUv) {
      pl[n++] = plane(v[0]->uv.x, v[1]->uv.x, v[2]->uv.x);
      pl[n++] = plane(v[0]->uv.y, v[1]->uv.y, v[2]->uv.y);
      if (mipmapped) {
        pl[0] = texels(pl[0], s_.width);
        pl[1] = texels(pl[1], s_.height);
        lod = lodOf(pl[0], pl[1]);
      }
    }
    if (!sameColor) {
      pl[n++] = plane(c0.r, c1.r, c2.r);
      pl[n++] = plane(c0.g, c1.g, c2.g);
      pl[n++] = plane(c0.b, c1.b, c2.b);
      pl[n++] = plane(c0.a, c1.a, c2.a);
    }
    int texel[4] = {255, 255, 255, 255};
    if (sameUv) s_.sample(v[0]->uv.x, v[0]->uv.y, texel);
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
      uint8_t* p = row + 4 * lo;
      for (int i = 0; i <= hi - lo; ++i, p += 4) {
        const float fi = static_cast<float>(i);
        int k = 0;
        if (!sameUv) {
          const float u = at[0] + step[0] * fi, vv = at[1] + step[1] * fi;
          if (mipmapped) {
            uint8_t t[4];
            const uint32_t packed = trilinear(lod, u, vv);
            std::memcpy(t, &packed, 4);
            for (int ch = 0; ch < 4; ++ch) texel[ch] = t[ch];
          } else {
            s_.sample(u, vv, texel);
          }
          k = 2;
        }
        if (!sameColor) {
          col = {at[k] + step[k] * fi, at[k + 1] + step[k + 1] * fi, at[k + 2] + step[k + 2] * fi,
                 at[k + 3] + step[k + 3] * fi};
        }
        int r, g, b, al;
        shade(col, texel, r, g, b, al);
        blend(p, l, r, g, b, al);
      }
    });
  }

 private:
  // The fragment colour in 8 bits: the vertex colour with the atlas's
  // coverage in its alpha, or times the texture's texel.
  void shade(const Color& c, const int s[4], int& r, int& g, int& b, int& a) const {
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
  void shade(const Color& c, float u, float v, int& r, int& g, int& b, int& a) const {
    int s[4] = {255, 255, 255, 255};
    s_.sample(u, v, s);
    shade(c, s, r, g, b, a);
  }

  // A texel coordinate in 256ths (texel centres on whole texels) as the
  // first texel and the second's weight, 0..255.
  static void split(float t, int size, int& a, int& b, int& w) {
    const float top = 256.0f * static_cast<float>(size);
    t = t > -256.0f ? (t < top ? t : top) : -256.0f;         // past the edges: the edge texel
    const int fixed = static_cast<int>(t + 1024.5f) - 1024;  // rounded, floor for negatives
    const int i = fixed >> 8;
    w = fixed & 255;
    a = std::clamp(i, 0, size - 1);
    b = std::clamp(i + 1, 0, size - 1);
  }

  // Text: one colour, the atlas's coverage (bilinear) in its alpha. Glyphs
  // drawn a texel a pixel read their texels straight.
  void coverageSpans(const Plane& tu, const Plane& tv, const Color& c) {
    const int r = toByte(c.r), g = toByte(c.g), b = toByte(c.b);
    if (c.a != tableAlpha_) {
      tableAlpha_ = c.a;
      for (int x = 0; x < 256; ++x)
        alphaOf_[x] = static_cast<uint8_t>(toByte(c.a * (static_cast<float>(x) * (1.0f / 255))));
    }
    const uint32_t opaque = pack(t_.layout, r, g, b, 255);
    const Layout l = t_.layout;
    const uint8_t* data = s_.data;
    const int w = s_.width, h = s_.height;
    // One texel a pixel along rows, rows a texel apart (v down the atlas as
    // y goes up the window).
    const bool unit = std::fabs(tu.dx - 256) < 1e-4 && std::fabs(tu.dy) < 1e-4 &&
                      std::fabs(tv.dx) < 1e-4 && std::fabs(tv.dy + 256) < 1e-4;
    auto put = [&](uint8_t* p, int cov) {
      const int a = alphaOf_[cov];
      if (a >= 255)
        std::memcpy(p, &opaque, 4);
      else if (a > 0)
        blend(p, l, r, g, b, a);
    };
    spans([&](uint8_t* row, int lo, int hi, int j) {
      const double cy = j + 0.5, cx = lo + 0.5;
      const float u0 = static_cast<float>(tu.base + tu.dx * cx + tu.dy * cy);
      const float v0 = static_cast<float>(tv.base + tv.dx * cx + tv.dy * cy);
      uint8_t* p = row + 4 * lo;
      const int n = hi - lo + 1;
      const float ru = std::nearbyint(u0 / 256), rv = std::nearbyint(v0 / 256);
      if (unit && std::fabs(u0 - ru * 256) < 0.25f && std::fabs(v0 - rv * 256) < 0.25f) {
        const int ty = std::clamp(static_cast<int>(rv), 0, h - 1);
        const uint8_t* texels = data + static_cast<size_t>(ty) * w;
        const int tx = static_cast<int>(ru);
        for (int i = 0; i < n; ++i, p += 4) put(p, texels[std::clamp(tx + i, 0, w - 1)]);
        return;
      }
      const float du = static_cast<float>(tu.dx), dv = static_cast<float>(tv.dx);
      for (int i = 0; i < n; ++i, p += 4) {
        int xa, xb, wx, ya, yb, wy;
        split(u0 + du * static_cast<float>(i), w, xa, xb, wx);
        split(v0 + dv * static_cast<float>(i), h, ya, yb, wy);
        const uint8_t* r0 = data + static_cast<size_t>(ya) * w;
        const uint8_t* r1 = data + static_cast<size_t>(yb) * w;
        put(p, lerp8(lerp8(r0[xa], r0[xb], wx), lerp8(r1[xa], r1[xb], wx), wy));
      }
    });
  }

  // Two RGBA texels mixed, all four channels at once: the even and the odd
  // bytes each in 16-bit lanes of their own. w is 0..255.
  static uint32_t mix(uint32_t a, uint32_t b, uint32_t w) {
    const uint32_t iw = 256 - w;
    const uint32_t even = ((a & 0x00FF00FF) * iw + (b & 0x00FF00FF) * w + 0x00800080) >> 8;
    const uint32_t odd = ((a >> 8) & 0x00FF00FF) * iw + ((b >> 8) & 0x00FF00FF) * w + 0x00800080;
    return (even & 0x00FF00FF) | (odd & 0xFF00FF00);
  }

  // Sprites: one colour times the texture's texels, bilinear from the
  // texture itself or, where it is drawn smaller than its size, mixed from
  // the two nearest of its halvings as the GPU's mipmaps are.
  void textureSpans(const Plane& tu, const Plane& tv, const Color& c) {
    const bool white = c == Color::white();
    if (!white && !(c == tableColor_)) {
      tableColor_ = c;
      const float k[4] = {c.r, c.g, c.b, c.a};
      for (int ch = 0; ch < 4; ++ch)
        for (int x = 0; x < 256; ++x)
          times_[ch][x] =
              static_cast<uint8_t>(toByte(k[ch] * (static_cast<float>(x) * (1.0f / 255))));
    }
    const Lod lod = lodOf(tu, tv);
    if (lod.level > 0 || lod.weight > 0) {
      texturedSpans(tu, tv, white, [&](float u, float v) { return trilinear(lod, u, v); });
      return;
    }
    const int w = s_.width, h = s_.height;
    // Full size or larger: bilinear from the texture; on a level run of
    // pixels (no turn) each row reads the same two rows of texels.
    const uint8_t* data = s_.data;
    const size_t stride = static_cast<size_t>(w) * 4;
    const float dv = static_cast<float>(tv.dx);
    const Layout l = t_.layout;
    spans([&](uint8_t* row, int lo, int hi, int j) {
      const double cy = j + 0.5, cx = lo + 0.5;
      const float u0 = static_cast<float>(tu.base + tu.dx * cx + tu.dy * cy);
      const float v0 = static_cast<float>(tv.base + tv.dx * cx + tv.dy * cy);
      const float du = static_cast<float>(tu.dx);
      int ya, yb, wy;
      split(v0, h, ya, yb, wy);
      uint8_t* p = row + 4 * lo;
      for (int i = 0; i <= hi - lo; ++i, p += 4) {
        const float fi = static_cast<float>(i);
        if (dv != 0) split(v0 + dv * fi, h, ya, yb, wy);
        int xa, xb, wx;
        split(u0 + du * fi, w, xa, xb, wx);
        const uint8_t* r0 = data + static_cast<size_t>(ya) * stride;
        const uint8_t* r1 = data + static_cast<size_t>(yb) * stride;
        uint32_t t00, t01, t10, t11;
        std::memcpy(&t00, r0 + 4 * xa, 4);
        std::memcpy(&t01, r0 + 4 * xb, 4);
        std::memcpy(&t10, r1 + 4 * xa, 4);
        std::memcpy(&t11, r1 + 4 * xb, 4);
        const uint32_t ux = static_cast<uint32_t>(wx);
        put(p, l, white, mix(mix(t00, t01, ux), mix(t10, t11, ux), static_cast<uint32_t>(wy)));
      }
    });
  }

  // A texel times the colour (unless it is white) over the pixel.
  void put(uint8_t* p, Layout l, bool white, uint32_t t) const {
    uint8_t s[4];
    std::memcpy(s, &t, 4);
    if (!white)
      for (int ch = 0; ch < 4; ++ch) s[ch] = times_[ch][s[ch]];
    if (s[3] == 255) {
      p[l.r] = s[0];
      p[l.g] = s[1];
      p[l.b] = s[2];
      p[l.a] = 255;
    } else if (s[3] != 0) {
      blend(p, l, s[0], s[1], s[2], s[3]);
    }
  }

  // Which of the texture's halved copies a triangle reads, as the GPU picks
  // them: by the texels a pixel steps over, the larger way (the level of
  // detail); between two levels, the second's weight 0..255.
  struct Lod {
    int level = 0;
    uint32_t weight = 0;
  };
  Lod lodOf(const Plane& tu, const Plane& tv) const {
    const double rho = std::max(std::hypot(tu.dx, tv.dx), std::hypot(tu.dy, tv.dy)) / 256;
    Lod l;
    if (!(rho > 1.0)) return l;  // full size or larger (also NaN)
    const int top = static_cast<int>(std::log2(std::max(s_.width, s_.height)));
    const double lod = std::min<double>(std::log2(rho), top);
    l.level = static_cast<int>(lod);
    l.weight = static_cast<uint32_t>(std::lround((lod - l.level) * 256));
    if (l.weight >= 256) {
      ++l.level;
      l.weight = 0;
    }
    if (l.level >= top) {
      l.level = top;
      l.weight = 0;
    }
    return l;
  }
  uint32_t trilinear(const Lod& lod, float u, float v) const {
    const uint32_t a = bilinear(lod.level, u, v);
    return lod.weight == 0 ? a : mix(a, bilinear(lod.level + 1, u, v), lod.weight);
  }

  // Texel (x, y) of the texture halved `level` times (sides rounded down,
  // at least 1): the mean of the texels it stands for.
  uint32_t levelTexel(int level, int x, int y) const {
    const uint8_t* data = s_.data;
    const int w = s_.width, h = s_.height;
    const size_t stride = static_cast<size_t>(w) * 4;
    if (level == 0) {
      uint32_t t;
      std::memcpy(&t, data + static_cast<size_t>(y) * stride + 4 * static_cast<size_t>(x), 4);
      return t;
    }
    const int lw = std::max(1, w >> level), lh = std::max(1, h >> level);
    const int x0 = static_cast<int>(static_cast<int64_t>(x) * w / lw);
    const int x1 = std::max(x0 + 1, static_cast<int>(static_cast<int64_t>(x + 1) * w / lw));
    const int y0 = static_cast<int>(static_cast<int64_t>(y) * h / lh);
    const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<int64_t>(y + 1) * h / lh));
    uint32_t sum[4] = {};
    for (int ty = y0; ty < y1; ++ty) {
      const uint8_t* r = data + static_cast<size_t>(ty) * stride;
      for (int tx = x0; tx < x1; ++tx)
        for (int ch = 0; ch < 4; ++ch) sum[ch] += r[4 * tx + ch];
    }
    const uint32_t n = static_cast<uint32_t>((x1 - x0) * (y1 - y0));
    uint8_t out[4];
    for (int ch = 0; ch < 4; ++ch) out[ch] = static_cast<uint8_t>((sum[ch] + n / 2) / n);
    uint32_t t;
    std::memcpy(&t, out, 4);
    return t;
  }

  // Bilinear at level `level`, from coordinates in 256ths of the full-size
  // texture's texels (texel centres on whole ones).
  uint32_t bilinear(int level, float u, float v) const {
    int w = s_.width, h = s_.height;
    if (level > 0) {
      const int lw = std::max(1, w >> level), lh = std::max(1, h >> level);
      u = (u + 128) * (static_cast<float>(lw) / static_cast<float>(w)) - 128;
      v = (v + 128) * (static_cast<float>(lh) / static_cast<float>(h)) - 128;
      w = lw;
      h = lh;
    }
    int xa, xb, wx, ya, yb, wy;
    split(u, w, xa, xb, wx);
    split(v, h, ya, yb, wy);
    const uint32_t a =
        mix(levelTexel(level, xa, ya), levelTexel(level, xb, ya), static_cast<uint32_t>(wx));
    const uint32_t b =
        mix(levelTexel(level, xa, yb), levelTexel(level, xb, yb), static_cast<uint32_t>(wx));
    return mix(a, b, static_cast<uint32_t>(wy));
  }

  template <class Fetch>
  void texturedSpans(const Plane& tu, const Plane& tv, bool white, Fetch&& fetch) {
    const Layout l = t_.layout;
    spans([&](uint8_t* row, int lo, int hi, int j) {
      const double cy = j + 0.5, cx = lo + 0.5;
      const float u0 = static_cast<float>(tu.base + tu.dx * cx + tu.dy * cy);
      const float v0 = static_cast<float>(tv.base + tv.dx * cx + tv.dy * cy);
      const float du = static_cast<float>(tu.dx), dv = static_cast<float>(tv.dx);
      uint8_t* p = row + 4 * lo;
      for (int i = 0; i <= hi - lo; ++i, p += 4) {
        const float fi = static_cast<float>(i);
        put(p, l, white, fetch(u0 + du * fi, v0 + dv * fi));
      }
    });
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
  // 8-bit results of the last colour, by texel value.
  float tableAlpha_ = -1;
  uint8_t alphaOf_[256] = {};
  Color tableColor_{-1, -1, -1, -1};
  uint8_t times_[4][256] = {};
};

// Whether triangles a and b (three vertices each) are one opaque rectangle
// of one colour over the whole window: the two halves of it either side of
// a diagonal.
bool coversWindow(const UiVertex* a, const Sampler& atlas, int width, int height) {
  const Color c = a[0].color;
  for (int i = 1; i < 6; ++i)
    if (!(a[i].color == c) || a[i].uv.x != a[0].uv.x || a[i].uv.y != a[0].uv.y) return false;
  int s[4] = {255, 255, 255, 255};
  atlas.sample(a[0].uv.x, a[0].uv.y, s);
  if (toByte(c.a * (static_cast<float>(s[0]) * (1.0f / 255))) < 255) return false;
  float x0 = a[0].position.x, x1 = x0, y0 = a[0].position.y, y1 = y0;
  for (int i = 1; i < 6; ++i) {
    x0 = std::min(x0, a[i].position.x);
    x1 = std::max(x1, a[i].position.x);
    y0 = std::min(y0, a[i].position.y);
    y1 = std::max(y1, a[i].position.y);
  }
  if (!(x0 <= 0 && y0 <= 0 && x1 >= static_cast<float>(width) && y1 >= static_cast<float>(height)))
    return false;
  // Each triangle takes three distinct corners; the corners they leave out
  // must be opposite.
  int missing[2];
  for (int t = 0; t < 2; ++t) {
    int seen = 0;
    for (int i = 0; i < 3; ++i) {
      const Vec2 p = a[3 * t + i].position;
      const bool left = p.x == x0, bottom = p.y == y0;
      if (!(left || p.x == x1) || !(bottom || p.y == y1)) return false;
      seen |= 1 << ((left ? 0 : 1) | (bottom ? 0 : 2));
    }
    if (__builtin_popcount(static_cast<unsigned>(seen)) != 3) return false;
    missing[t] = __builtin_ctz(static_cast<unsigned>(~seen & 15));
  }
  return (missing[0] ^ missing[1]) == 3;
}

}  // namespace

bool drawUiPixels(const RenderFrame& f, uint8_t* pixels, int pitch, PixelOrder order) {
  if (!f.views.empty() || !pixels || f.width < 1 || f.height < 1 || pitch < 4 * f.width)
    return false;
  const Target t{pixels, pitch, f.width, f.height, order == PixelOrder::Rgba ? kRgba : kBgrx};
  Sampler atlas;
  if (f.font &&
      f.font->pixels().size() == static_cast<size_t>(FontAtlas::kSize) * FontAtlas::kSize) {
    atlas.data = f.font->pixels().data();
    atlas.width = atlas.height = FontAtlas::kSize;
  }
  const size_t total = f.ui.size();
  auto range = [&](const UiBatch& b, size_t& first, size_t& count) {
    first = std::min<size_t>(b.firstVertex, total);
    count = std::min<size_t>(b.vertexCount, total - first);
  };

  // What lies under the last opaque rectangle over the whole window (a
  // screen's backdrop) is never seen: drawing starts there.
  size_t startBatch = 0, startVertex = 0;
  bool covered = false;
  for (size_t bi = 0; bi < f.uiBatches.size(); ++bi) {
    const UiBatch& b = f.uiBatches[bi];
    if (!(b.text || !b.texture)) continue;
    size_t first, count;
    range(b, first, count);
    for (size_t i = 0; i + 5 < count; i += 3)
      if (coversWindow(f.ui.data() + first + i, atlas, f.width, f.height)) {
        startBatch = bi;
        startVertex = i;
        covered = true;
      }
  }
  if (!covered) {
    const uint32_t black = pack(t.layout, 0, 0, 0, 255);
    for (int j = 0; j < t.height; ++j) fillPixels(t.row(j), t.width, black);
  }

  for (size_t bi = startBatch; bi < f.uiBatches.size(); ++bi) {
    const UiBatch& batch = f.uiBatches[bi];
    size_t first, count;
    range(batch, first, count);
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
    for (size_t i = bi == startBatch ? startVertex : 0; i + 2 < count; i += 3)
      drawer.draw(v[i], v[i + 1], v[i + 2]);
  }
  return true;
}

}  // namespace tw
