#include "engine/standard/MapPainter.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "engine/animation/Animation.h"
#include "engine/animation/Animator.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/MeshRenderer.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/standard/CharacterLocomotion.h"
#include "engine/standard/MinimapItem.h"
#include "engine/standard/TrafficCar.h"
#include "engine/ui/Canvas.h"

namespace tw {
namespace {

// A triangle seen from above, in picture pixels.
struct FlatTriangle {
  Vec2 a, b, c;
  float height;  // its highest corner: higher ones are painted later
  Color color;   // shaded; alpha below 1 is laid over what is under it
};

// On or under an object that moves, or that the map shows as an icon.
bool movesOrHasIcon(const GameObject& o) {
  static const TypeInfo* const kTypes[] = {
      typeOf<Rigidbody>(),           typeOf<Animator>(),       typeOf<Animation>(),
      typeOf<CharacterLocomotion>(), typeOf<TrafficCar>(),     typeOf<NavMeshAgent>(),
      typeOf<MinimapItem>(),         typeOf<ParticleSystem>(), typeOf<Canvas>()};
  for (const Transform* t = &o.transform(); t; t = t->parent())
    for (const TypeInfo* type : kTypes)
      if (t->gameObject().getComponent(type)) return true;
  return false;
}

class Painter {
 public:
  Color surfaceColor(const Material* m) {
    if (!m) return {0.8f, 0.8f, 0.8f, 1};
    Color c = m->color;
    if (const Texture* t = m->texture.get()) {
      Color mean = meanOf(*t);
      c = {c.r * mean.r, c.g * mean.g, c.b * mean.b, c.a * mean.a};
    }
    if (!m->transparent()) c.a = 1;
    return c;
  }

 private:
  Color meanOf(const Texture& t) {
    auto it = means_.find(&t);
    if (it != means_.end()) return it->second;
    double sum[4] = {};
    const std::vector<uint8_t>& px = t.pixels();
    const size_t n = px.size() / 4;
    // Every pixel of a small texture; a sample of a large one.
    const size_t step = std::max<size_t>(1, n / 65536);
    size_t counted = 0;
    for (size_t i = 0; i < n; i += step, ++counted)
      for (int k = 0; k < 4; ++k) sum[k] += px[i * 4 + k];
    Color mean = Color::white();
    if (counted > 0) {
      const double d = 255.0 * static_cast<double>(counted);
      mean = {static_cast<float>(sum[0] / d), static_cast<float>(sum[1] / d),
              static_cast<float>(sum[2] / d), static_cast<float>(sum[3] / d)};
    }
    means_.emplace(&t, mean);
    return mean;
  }

  std::unordered_map<const Texture*, Color> means_;
};

uint8_t byte(float v) {
  return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
}

void fill(const FlatTriangle& t, int w, int h, std::vector<uint8_t>& rgba) {
  // Each edge's function e(x, y) = A x + B y + C, positive inside once the
  // winding is made one way; stepped along the rows and pixels.
  Vec2 v[3] = {t.a, t.b, t.c};
  const float area = (v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[1].y - v[0].y) * (v[2].x - v[0].x);
  if (std::fabs(area) < 1e-6f) return;  // seen edge on: a wall
  if (area < 0) std::swap(v[1], v[2]);
  float A[3], B[3], C[3];
  for (int i = 0; i < 3; ++i) {
    const Vec2 p = v[i], q = v[(i + 1) % 3];
    A[i] = -(q.y - p.y);
    B[i] = q.x - p.x;
    C[i] = -(A[i] * p.x + B[i] * p.y);
  }
  // The outer ring of pixels stays clear.
  const int x0 = std::max(1, static_cast<int>(std::floor(std::min({v[0].x, v[1].x, v[2].x}))));
  const int x1 = std::min(w - 2, static_cast<int>(std::ceil(std::max({v[0].x, v[1].x, v[2].x}))));
  const int y0 = std::max(1, static_cast<int>(std::floor(std::min({v[0].y, v[1].y, v[2].y}))));
  const int y1 = std::min(h - 2, static_cast<int>(std::ceil(std::max({v[0].y, v[1].y, v[2].y}))));
  if (x0 > x1 || y0 > y1) return;
  const float alpha = std::clamp(t.color.a, 0.0f, 1.0f);
  const uint8_t src[3] = {byte(t.color.r), byte(t.color.g), byte(t.color.b)};
  const uint8_t srcAlpha = byte(alpha);
  for (int y = y0; y <= y1; ++y) {
    const float px = static_cast<float>(x0) + 0.5f, py = static_cast<float>(y) + 0.5f;
    float e[3];
    for (int i = 0; i < 3; ++i) e[i] = A[i] * px + B[i] * py + C[i];
    uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x0) * 4];
    for (int x = x0; x <= x1; ++x, p += 4, e[0] += A[0], e[1] += A[1], e[2] += A[2]) {
      if (e[0] < 0 || e[1] < 0 || e[2] < 0) continue;
      if (srcAlpha == 255) {
        p[0] = src[0];
        p[1] = src[1];
        p[2] = src[2];
        p[3] = 255;
      } else {
        const float under = static_cast<float>(p[3]) / 255;
        for (int k = 0; k < 3; ++k) {
          const float s = static_cast<float>(src[k]), d = static_cast<float>(p[k]);
          p[k] = static_cast<uint8_t>(under > 0 ? s * alpha + d * (1 - alpha) + 0.5f : s);
        }
        p[3] = byte(alpha + under * (1 - alpha));
      }
    }
  }
}

}  // namespace

MapPicture paintMap(Engine& e, int maxSide, float finestMetres) {
  MapPicture pic;
  std::vector<const MeshRenderer*> surfaces;
  Vec2 lo{1e30f, 1e30f}, hi{-1e30f, -1e30f};
  for (Component* c : e.findAll(typeOf<MeshRenderer>())) {
    const auto* r = static_cast<const MeshRenderer*>(c);
    if (!r->isActiveAndEnabled() || !r->drawnMesh() || movesOrHasIcon(r->gameObject())) continue;
    const Bounds& b = r->cachedWorldBounds();
    lo = {std::min(lo.x, b.min.x), std::min(lo.y, b.min.z)};
    hi = {std::max(hi.x, b.max.x), std::max(hi.y, b.max.z)};
    surfaces.push_back(r);
  }
  if (surfaces.empty() || maxSide < 3) return pic;
  const float extent = std::max({hi.x - lo.x, hi.y - lo.y, finestMetres});
  const float cell = std::max(finestMetres, extent / static_cast<float>(maxSide - 2));
  const int w = std::clamp(static_cast<int>(std::ceil((hi.x - lo.x) / cell)) + 2, 3, maxSide);
  const int h = std::clamp(static_cast<int>(std::ceil((hi.y - lo.y) / cell)) + 2, 3, maxSide);
  pic.min = lo - Vec2{cell, cell};
  pic.max = pic.min + Vec2{static_cast<float>(w) * cell, static_cast<float>(h) * cell};
  pic.metresPerPixel = cell;

  Painter painter;
  std::vector<FlatTriangle> tris;
  auto toPixel = [&](Vec3 p) { return Vec2{(p.x - pic.min.x) / cell, (pic.max.y - p.z) / cell}; };
  for (const MeshRenderer* r : surfaces) {
    const Mesh& mesh = *r->drawnMesh();
    const Mat4& model = r->cachedLocalToWorld();
    const size_t parts = std::max<size_t>(1, mesh.submeshes.size());
    for (size_t s = 0; s < parts; ++s) {
      const Material* m = r->materialFor(s);
      if (m && m->blend == Material::Blend::Additive) continue;
      const Color base = painter.surfaceColor(m);
      if (base.a <= 0.01f) continue;
      uint32_t first = 0, count = static_cast<uint32_t>(mesh.indices.size());
      if (!mesh.submeshes.empty()) {
        first = mesh.submeshes[s].firstIndex;
        count = mesh.submeshes[s].indexCount;
      }
      const uint32_t end =
          std::min<uint32_t>(first + count, static_cast<uint32_t>(mesh.indices.size()));
      for (uint32_t i = first; i + 2 < end; i += 3) {
        const uint32_t ia = mesh.indices[i], ib = mesh.indices[i + 1], ic = mesh.indices[i + 2];
        if (ia >= mesh.vertices.size() || ib >= mesh.vertices.size() || ic >= mesh.vertices.size())
          continue;
        const Vec3 a = model.transformPoint(mesh.vertices[ia].position);
        const Vec3 b = model.transformPoint(mesh.vertices[ib].position);
        const Vec3 c = model.transformPoint(mesh.vertices[ic].position);
        const Vec3 n = Vec3::cross(b - a, c - a);
        const float len = n.length();
        if (len < 1e-9f) continue;
        const float shade = 0.55f + 0.45f * std::fabs(n.y) / len;
        tris.push_back({toPixel(a),
                        toPixel(b),
                        toPixel(c),
                        std::max({a.y, b.y, c.y}),
                        {base.r * shade, base.g * shade, base.b * shade, base.a}});
      }
    }
  }
  std::stable_sort(tris.begin(), tris.end(), [](const FlatTriangle& x, const FlatTriangle& y) {
    return x.height < y.height;
  });
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 0);
  for (const FlatTriangle& t : tris) fill(t, w, h, rgba);
  pic.texture = std::make_shared<Texture>("map", w, h, std::move(rgba));
  return pic;
}

}  // namespace tw
