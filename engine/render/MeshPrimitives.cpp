// The built-in primitive meshes.
#include <cmath>
#include <map>
#include <mutex>

#include "engine/math/Mathf.h"
#include "engine/render/Mesh.h"

namespace tw {
namespace {

// Appends vertices and triangles to a mesh. Indices count from the mesh's first vertex, not the
// builder's, so several builders can add to one mesh in turn, as cylinder does with its side and
// two caps.
class Builder {
 public:
  explicit Builder(Mesh& m) : m_(m) {}
  uint32_t vertex(Vec3 p, Vec3 n, Vec2 uv) {
    m_.vertices.push_back({p, n.normalized(), uv});
    return static_cast<uint32_t>(m_.vertices.size() - 1);
  }
  // Winds the triangle so that its front faces along its corners' normals;
  // degenerate ones (at a pole) are dropped.
  void triangle(uint32_t a, uint32_t b, uint32_t c) {
    const auto& v = m_.vertices;
    Vec3 n = Vec3::cross(v[b].position - v[a].position, v[c].position - v[a].position);
    if (n.sqrLength() < 1e-12f) return;
    Vec3 avg = v[a].normal + v[b].normal + v[c].normal;
    // Swapping two corners turns the front round, so callers may list corners in either direction
    // as long as the normals point outward.
    if (Vec3::dot(n, avg) < 0) std::swap(b, c);
    m_.indices.insert(m_.indices.end(), {a, b, c});
  }
  // The corners must go round the edge, since a to c is the diagonal. Each half is tested alone:
  // where c and d meet at a pole, only the second is dropped.
  void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    triangle(a, b, c);
    triangle(a, c, d);
  }

 private:
  Mesh& m_;
};

constexpr int kSegments = 24;
// Must stay even: hemisphere gives each half kRings / 2 steps, here 6 of 15° each.
constexpr int kRings = 12;

// Each face gets four vertices of its own, 24 in all, because a corner shared between faces could
// hold only one normal.
void box(Mesh& m) {
  Builder b(m);
  const Vec3 normals[6] = {Vec3::right(), Vec3::left(),    Vec3::up(),
                           Vec3::down(),  Vec3::forward(), Vec3::back()};
  for (Vec3 n : normals) {
    // Two axes across the face.
    Vec3 u = std::fabs(n.y) > 0.5f ? Vec3::right() : Vec3::up();
    Vec3 v = Vec3::cross(n, u);
    Vec3 c = n * 0.5f;
    uint32_t i0 = b.vertex(c - u * 0.5f - v * 0.5f, n, {0, 0});
    uint32_t i1 = b.vertex(c + u * 0.5f - v * 0.5f, n, {1, 0});
    uint32_t i2 = b.vertex(c + u * 0.5f + v * 0.5f, n, {1, 1});
    uint32_t i3 = b.vertex(c - u * 0.5f + v * 0.5f, n, {0, 1});
    b.quad(i0, i1, i2, i3);
  }
}

Vec3 ringPoint(float angleDeg, float radius, float y) {
  float a = angleDeg * mathf::kDeg2Rad;
  return {std::cos(a) * radius, y, std::sin(a) * radius};
}

// A surface of revolution around y: rings from bottom to top, each a radius,
// a height and the normal's (outward, up) parts.
struct Ring {
  float radius, y, nOut, nUp;
};

// Joins neighbouring rings with quads. Needs at least two rings, as v divides by their count less
// one. Each ring has kSegments + 1 vertices: the last repeats the first's place with u = 1, so the
// texture doesn't run backwards over the closing segment.
void lathe(Mesh& m, const std::vector<Ring>& rings) {
  Builder b(m);
  uint32_t first = static_cast<uint32_t>(m.vertices.size());
  for (size_t r = 0; r < rings.size(); ++r) {
    for (int s = 0; s <= kSegments; ++s) {
      float a = 360.0f * static_cast<float>(s) / kSegments;
      Vec3 p = ringPoint(a, rings[r].radius, rings[r].y);
      Vec3 out = ringPoint(a, 1, 0);
      Vec3 n = out * rings[r].nOut + Vec3::up() * rings[r].nUp;
      b.vertex(p, n,
               {static_cast<float>(s) / kSegments,
                static_cast<float>(r) / static_cast<float>(rings.size() - 1)});
    }
  }
  const uint32_t row = kSegments + 1;
  for (uint32_t r = 0; r + 1 < rings.size(); ++r)
    for (uint32_t s = 0; s < kSegments; ++s) {
      uint32_t a = first + r * row + s;
      b.quad(a, a + 1, a + 1 + row, a + row);
    }
}

// Has its own rim vertices, since those of the side carry the side's normals. The fan runs the
// same way for both caps and Builder::triangle turns it to match n.
void cap(Mesh& m, float radius, float y, bool up) {
  Builder b(m);
  Vec3 n = up ? Vec3::up() : Vec3::down();
  uint32_t centre = b.vertex({0, y, 0}, n, {0.5f, 0.5f});
  uint32_t first = static_cast<uint32_t>(m.vertices.size());
  for (int s = 0; s <= kSegments; ++s) {
    float a = 360.0f * static_cast<float>(s) / kSegments;
    Vec3 o = ringPoint(a, 1, 0);
    b.vertex(o * radius + Vec3{0, y, 0}, n, {0.5f + o.x * 0.5f, 0.5f + o.z * 0.5f});
  }
  for (uint32_t s = 0; s < kSegments; ++s) b.triangle(centre, first + s, first + s + 1);
}

// Seven rings, bottom to top for either half, as lathe joins them in order. For the top, i = 3
// gives 45°: radius and height above centreY are both 0.707 of the full radius.
std::vector<Ring> hemisphere(float radius, float centreY, bool top) {
  std::vector<Ring> rings;
  for (int i = 0; i <= kRings / 2; ++i) {
    // From the equator to the pole (top) or from the pole to the equator.
    int k = top ? i : i - kRings / 2;
    float lat = 180.0f * static_cast<float>(k) / kRings * mathf::kDeg2Rad;
    rings.push_back(
        {std::cos(lat) * radius, centreY + std::sin(lat) * radius, std::cos(lat), std::sin(lat)});
  }
  return rings;
}

// halfGap moves the halves apart along y. For the capsule, 0.5 puts the ends at −1 and 1, and the
// two equators, both kept, become the rims of its straight side.
void sphere(Mesh& m, float radius, float halfGap) {
  std::vector<Ring> rings = hemisphere(radius, -halfGap, false);
  std::vector<Ring> top = hemisphere(radius, halfGap, true);
  if (halfGap == 0) top.erase(top.begin());  // the equator once
  rings.insert(rings.end(), top.begin(), top.end());
  lathe(m, rings);
}

void cylinder(Mesh& m) {
  lathe(m, {{0.5f, -1, 1, 0}, {0.5f, 1, 1, 0}});
  cap(m, 0.5f, 1, true);
  cap(m, 0.5f, -1, false);
}

void cone(Mesh& m) {
  // The side's normal leans up by the slope (radius 0.5 over height 1).
  Vec2 n = Vec2{1, 0.5f}.normalized();
  // The tip is a ring of radius 0 whose vertices share a place but not a normal, so shading
  // follows the slope all the way up.
  lathe(m, {{0.5f, -0.5f, n.x, n.y}, {0.0f, 0.5f, n.x, n.y}});
  cap(m, 0.5f, -0.5f, false);
}

void flat(Mesh& m, bool horizontal) {
  Builder b(m);
  Vec3 n = horizontal ? Vec3::up() : Vec3::back();
  Vec3 u = Vec3::right();
  Vec3 v = horizontal ? Vec3::forward() : Vec3::up();
  uint32_t i0 = b.vertex(-u * 0.5f - v * 0.5f, n, {0, 0});
  uint32_t i1 = b.vertex(u * 0.5f - v * 0.5f, n, {1, 0});
  uint32_t i2 = b.vertex(u * 0.5f + v * 0.5f, n, {1, 1});
  uint32_t i3 = b.vertex(-u * 0.5f + v * 0.5f, n, {0, 1});
  b.quad(i0, i1, i2, i3);
}

std::shared_ptr<Mesh> make(const std::string& name) {
  auto m = std::make_shared<Mesh>(name);
  if (name == "box")
    box(*m);
  else if (name == "sphere")
    sphere(*m, 0.5f, 0);
  else if (name == "capsule")
    sphere(*m, 0.5f, 0.5f);
  else if (name == "cylinder")
    cylinder(*m);
  else if (name == "cone")
    cone(*m);
  else if (name == "plane")
    flat(*m, true);
  else if (name == "quad")
    flat(*m, false);
  else
    return nullptr;
  m->submeshes.push_back({0, static_cast<uint32_t>(m->indices.size()), -1});
  m->computeBounds();
  return m;
}

}  // namespace

const std::vector<std::string>& Mesh::primitiveNames() {
  static const std::vector<std::string> names = {"box",  "sphere", "capsule", "cylinder",
                                                 "cone", "plane",  "quad"};
  return names;
}

// The lock is held while a mesh is made, so two threads asking for one name get the same mesh.
// Unknown names aren't stored and go through make again each time.
std::shared_ptr<const Mesh> Mesh::primitive(std::string_view name) {
  static std::mutex mu;
  static std::map<std::string, std::shared_ptr<const Mesh>, std::less<>> made;
  std::lock_guard lock(mu);
  if (auto it = made.find(name); it != made.end()) return it->second;
  auto m = make(std::string(name));
  if (!m) return nullptr;
  made.emplace(std::string(name), m);
  return m;
}

void Mesh::computeBounds() {
  if (vertices.empty()) {
    boundsMin = boundsMax = {};
    return;
  }
  // Starts from a real vertex, not zero, or a mesh away from the origin would get a box stretched
  // to reach it.
  boundsMin = boundsMax = vertices[0].position;
  for (const MeshVertex& v : vertices) {
    boundsMin = {std::min(boundsMin.x, v.position.x), std::min(boundsMin.y, v.position.y),
                 std::min(boundsMin.z, v.position.z)};
    boundsMax = {std::max(boundsMax.x, v.position.x), std::max(boundsMax.y, v.position.y),
                 std::max(boundsMax.z, v.position.z)};
  }
}

}  // namespace tw
