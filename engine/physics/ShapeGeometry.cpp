/*
 * Turns shape descriptions into Bullet shapes and answers nearest-point, containment and
 * sphere-touch questions about them. buildShape measures a description at its scale into a
 * ShapeGeom, then makes a convex shape from those numbers or a triangle mesh from the vertex
 * lists. The queries carry the world point into the shape's own frame and work there, so the
 * transform they get must be rigid: scale is already in the dimensions. A mesh ShapeGeom only
 * points at its MeshData and Bullet shape, so both have to outlive it.
 */
#include "engine/physics/ShapeGeometry.h"

#include <algorithm>
#include <cmath>

namespace tw::phys {
namespace {

// Smallest half extent or radius, so that a size or scale of zero still gives a shape with some
// thickness.
constexpr float kMinDimension = 1e-4f;
constexpr float kPi = 3.14159265358979f;

float absMax(float a, float b) {
  return std::max(std::fabs(a), std::fabs(b));
}

// Bullet keeps pointers to the vertices and indices, not copies, so the caller must hold `mesh`
// for as long as the returned shape lives.
std::unique_ptr<btCollisionShape> buildMesh(const ShapeDesc& d, Vec3 scale,
                                            std::unique_ptr<MeshData>& mesh, std::string& problem) {
  const auto& verts = *d.vertices;
  const auto& tris = *d.triangles;
  auto m = std::make_unique<MeshData>();
  m->vertices.reserve(verts.size());
  for (Vec3 v : verts) m->vertices.push_back(bt(Vec3::scale(v, scale)));
  int dropped = 0;
  // Stops before an incomplete last triangle: 7 indices give triangles at 0 and 3, and index 6 is
  // ignored.
  for (size_t i = 0; i + 2 < tris.size(); i += 3) {
    bool ok = true;
    for (size_t k = 0; k < 3; ++k)
      ok = ok && tris[i + k] >= 0 && static_cast<size_t>(tris[i + k]) < verts.size();
    if (!ok) {
      ++dropped;
      continue;
    }
    m->indices.insert(m->indices.end(), {tris[i], tris[i + 1], tris[i + 2]});
  }
  if (dropped || tris.size() % 3)
    problem = std::to_string(dropped) + " triangles refer to missing vertices" +
              (tris.size() % 3 ? " and the index list is not a multiple of 3" : "") +
              "; those were left out";
  // Replaces any message set above, since nothing is left to build from.
  if (m->indices.empty()) {
    problem = "the mesh has no usable triangles";
    return nullptr;
  }
  btIndexedMesh part;
  part.m_numTriangles = static_cast<int>(m->indices.size() / 3);
  part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(m->indices.data());
  part.m_triangleIndexStride = 3 * sizeof(int);
  part.m_numVertices = static_cast<int>(m->vertices.size());
  part.m_vertexBase = reinterpret_cast<const unsigned char*>(m->vertices.data());
  // Steps over the fourth float of each btVector3, which is padding here.
  part.m_vertexStride = sizeof(btVector3);
  part.m_indexType = PHY_INTEGER;
  part.m_vertexType = PHY_FLOAT;
  m->array = std::make_unique<btTriangleIndexVertexArray>();
  m->array->addIndexedMesh(part, PHY_INTEGER);
  auto shape = std::make_unique<btBvhTriangleMeshShape>(m->array.get(), true, true);
  // Moving the pointer leaves the MeshData at the same address, so what Bullet was given stays
  // valid.
  mesh = std::move(m);
  return shape;
}

}  // namespace

// Starts from a default ShapeGeom and writes `problem` only for a bad capsule axis; otherwise the
// caller's text stays as it was.
void measure(const ShapeDesc& d, Vec3 scale, ShapeGeom& g, std::string& problem) {
  g = ShapeGeom{};
  g.kind = d.kind;
  switch (d.kind) {
    case ShapeKind::Box:
      g.half = btVector3(std::max(std::fabs(d.size.x * scale.x) * 0.5f, kMinDimension),
                         std::max(std::fabs(d.size.y * scale.y) * 0.5f, kMinDimension),
                         std::max(std::fabs(d.size.z * scale.z) * 0.5f, kMinDimension));
      break;
    case ShapeKind::Sphere: {
      // A sphere stays round, so the largest axis scale wins: radius 0.5 at scale (1, -3, 2) gives
      // 1.5.
      float s = std::max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
      g.radius = std::max(std::fabs(d.radius) * s, kMinDimension);
      break;
    }
    case ShapeKind::Capsule: {
      int axis = d.direction;
      if (axis < 0 || axis > 2) {
        problem = "capsule direction " + std::to_string(axis) + " is not 0, 1 or 2; using 1";
        axis = 1;
      }
      float along = std::fabs(scale[axis]);
      float across = axis == 0 ? absMax(scale.y, scale.z)
                               : (axis == 1 ? absMax(scale.x, scale.z) : absMax(scale.x, scale.y));
      g.axis = axis;
      g.radius = std::max(std::fabs(d.radius) * across, kMinDimension);
      // The described height includes both caps: height 2 and radius 0.5 at scale 1 leave 1 - 0.5
      // = 0.5. A height below the diameter gives 0, which is a sphere.
      g.halfSegment = std::max(0.0f, std::fabs(d.height) * along * 0.5f - g.radius);
      break;
    }
    case ShapeKind::Mesh:
      break;
  }
}

std::unique_ptr<btCollisionShape> convexShape(const ShapeGeom& g) {
  switch (g.kind) {
    case ShapeKind::Box: {
      auto box = std::make_unique<btBoxShape>(g.half);
      // The margin rounds the edges; keep it well inside thin boxes.
      float minHalf = std::min({g.half.x(), g.half.y(), g.half.z()});
      // A smallest half extent of 0.02 gives a margin of 0.01; from 0.08 up it stays at 0.04.
      box->setMargin(std::min(0.04f, 0.5f * minHalf));
      return box;
    }
    case ShapeKind::Sphere:
      return std::make_unique<btSphereShape>(g.radius);
    case ShapeKind::Capsule: {
      // Bullet measures a capsule's height between the cap centres, not end to end.
      float straight = 2 * g.halfSegment;
      if (g.axis == 0) return std::make_unique<btCapsuleShapeX>(g.radius, straight);
      if (g.axis == 2) return std::make_unique<btCapsuleShapeZ>(g.radius, straight);
      return std::make_unique<btCapsuleShape>(g.radius, straight);
    }
    case ShapeKind::Mesh:
      break;
  }
  return nullptr;
}

std::unique_ptr<btCollisionShape> buildShape(const ShapeDesc& d, Vec3 scale, ShapeGeom& g,
                                             std::unique_ptr<MeshData>& mesh,
                                             std::string& problem) {
  mesh.reset();
  measure(d, scale, g, problem);
  if (d.kind != ShapeKind::Mesh) return convexShape(g);
  if (!d.vertices || !d.triangles || d.triangles->size() < 3) {
    problem = "the mesh has no triangles";
    return nullptr;
  }
  auto shape = buildMesh(d, scale, mesh, problem);
  // Both pointers are null when buildMesh fails, and the queries check for that. The cast holds
  // because buildMesh makes no other kind of shape.
  g.mesh = mesh.get();
  g.meshShape = static_cast<const btBvhTriangleMeshShape*>(shape.get());
  return shape;
}

// A mesh counts as 0, so check the result before dividing by it.
float volumeOf(const ShapeGeom& g) {
  switch (g.kind) {
    case ShapeKind::Box:
      return 8 * g.half.x() * g.half.y() * g.half.z();
    case ShapeKind::Sphere:
      return 4.0f / 3.0f * kPi * g.radius * g.radius * g.radius;
    case ShapeKind::Capsule:
      return kPi * g.radius * g.radius * (2 * g.halfSegment) +
             4.0f / 3.0f * kPi * g.radius * g.radius * g.radius;
    case ShapeKind::Mesh:
      return 0;
  }
  return 0;
}

btVector3 closestOnTriangle(const btVector3& p, const btVector3& a, const btVector3& b,
                            const btVector3& c) {
  // Voronoi regions of the vertices, then the edges, then the face.
  btVector3 ab = b - a, ac = c - a, ap = p - a;
  float d1 = ab.dot(ap), d2 = ac.dot(ap);
  if (d1 <= 0 && d2 <= 0) return a;
  btVector3 bp = p - b;
  float d3 = ab.dot(bp), d4 = ac.dot(bp);
  if (d3 >= 0 && d4 <= d3) return b;
  float vc = d1 * d4 - d3 * d2;
  // d1 - d3 is the squared length of ab, so the quotient is the fraction of the way from a to b.
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  btVector3 cp = p - c;
  float d5 = ab.dot(cp), d6 = ac.dot(cp);
  if (d6 >= 0 && d5 <= d6) return c;
  float vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  float va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
    return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  // va, vb and vc are the weights of a, b and c before scaling. For a (0,0,0), b (1,0,0), c
  // (0,1,0) and p (0.25,0.25,1) they are 0.5, 0.25 and 0.25, which gives (0.25,0.25,0).
  float denom = va + vb + vc;
  if (std::fabs(denom) < 1e-20f) return a;  // degenerate triangle
  float v = vb / denom, w = vc / denom;
  return a + ab * v + ac * w;
}

namespace {

// Works in the shape's own frame. A mesh is a surface here, so `inside` stays false for it however
// deep the point lies.
btVector3 closestLocal(const ShapeGeom& g, const btVector3& p, bool& inside) {
  inside = false;
  switch (g.kind) {
    case ShapeKind::Box: {
      btVector3 q(std::clamp(p.x(), -g.half.x(), g.half.x()),
                  std::clamp(p.y(), -g.half.y(), g.half.y()),
                  std::clamp(p.z(), -g.half.z(), g.half.z()));
      // The clamp hands an in-range coordinate back unchanged, so equality marks a point inside or
      // on the surface.
      inside = q == p;
      return q;
    }
    case ShapeKind::Sphere: {
      float l = p.length();
      // Also catches a point at the very centre, where the division below would be by zero.
      if (l <= g.radius) {
        inside = true;
        return p;
      }
      return p * (g.radius / l);
    }
    case ShapeKind::Capsule: {
      btVector3 s(0, 0, 0);
      // Finds the nearest point on the middle segment, then treats the rest as a sphere around it.
      // With axis 1, half segment 0.5 and radius 0.5, p (2,0.25,0) gives s (0,0.25,0) and the
      // result (0.5,0.25,0).
      s[g.axis] = std::clamp(p[g.axis], -g.halfSegment, g.halfSegment);
      btVector3 d = p - s;
      float l = d.length();
      if (l <= g.radius) {
        inside = true;
        return p;
      }
      return s + d * (g.radius / l);
    }
    case ShapeKind::Mesh: {
      const MeshData* m = g.mesh;
      if (!m) return p;
      btVector3 best = p;
      float bestD = BT_LARGE_FLOAT;
      // Visits every triangle, so the cost grows with the mesh; touchesSphere goes through
      // Bullet's tree instead.
      for (size_t i = 0; i + 2 < m->indices.size(); i += 3) {
        btVector3 q = closestOnTriangle(p, m->vertices[static_cast<size_t>(m->indices[i])],
                                        m->vertices[static_cast<size_t>(m->indices[i + 1])],
                                        m->vertices[static_cast<size_t>(m->indices[i + 2])]);
        float d = (q - p).length2();
        if (d < bestD) {
          bestD = d;
          best = q;
        }
      }
      return best;
    }
  }
  return p;
}

}  // namespace

btVector3 closestPoint(const ShapeGeom& g, const btTransform& at, const btVector3& p,
                       bool& inside) {
  btVector3 local = at.invXform(p);
  btVector3 q = closestLocal(g, local, inside);
  // An inside point is returned as given, free of rounding from the trip through local space.
  return inside ? p : at(q);
}

bool containsPoint(const ShapeGeom& g, const btTransform& at, const btVector3& p) {
  if (g.kind == ShapeKind::Mesh) return false;
  bool inside = false;
  closestLocal(g, at.invXform(p), inside);
  return inside;
}

namespace {
// Centre and squared radius are in the shape's frame, like the triangles Bullet passes in. Bullet
// keeps calling after a hit, so `hit` only saves the remaining distance work.
struct SphereTriangleTest : btTriangleCallback {
  btVector3 centre;
  float r2 = 0;
  bool hit = false;
  void processTriangle(btVector3* t, int, int) override {
    if (!hit && (closestOnTriangle(centre, t[0], t[1], t[2]) - centre).length2() <= r2) hit = true;
  }
};
}  // namespace

bool touchesSphere(const ShapeGeom& g, const btTransform& at, const btVector3& c, float r) {
  btVector3 local = at.invXform(c);
  if (g.kind == ShapeKind::Mesh) {
    if (!g.meshShape) return false;
    SphereTriangleTest test;
    test.centre = local;
    test.r2 = r * r;
    btVector3 ext(r, r, r);
    // The box only narrows the search; a triangle near its corner can still be out of reach, so
    // the callback measures the real distance. A sphere wholly within a closed mesh touches
    // nothing.
    g.meshShape->processAllTriangles(&test, local - ext, local + ext);
    return test.hit;
  }
  bool inside = false;
  btVector3 q = closestLocal(g, local, inside);
  return inside || (q - local).length2() <= r * r;
}

}  // namespace tw::phys
