#pragma once
// Internal to the physics sources: conversions to and from Bullet, building
// Bullet shapes from shape descriptions, and exact point and sphere tests on
// the built shapes.
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/math/Quat.h"
#include "engine/math/Vector.h"
#include "engine/physics/ShapeDesc.h"

namespace tw::phys {

inline btVector3 bt(Vec3 v) {
  return {v.x, v.y, v.z};
}
inline btQuaternion bt(Quat q) {
  return {q.x, q.y, q.z, q.w};
}
inline Vec3 vec(const btVector3& v) {
  return {v.x(), v.y(), v.z()};
}
inline Quat quat(const btQuaternion& q) {
  return Quat{q.x(), q.y(), q.z(), q.w()}.normalized();
}
// For rotations Bullet keeps at unit length already.
inline Quat unitQuat(const btQuaternion& q) {
  return Quat{q.x(), q.y(), q.z(), q.w()};
}
inline btTransform pose(Vec3 p, Quat q) {
  return btTransform(bt(q), bt(p));
}

// Triangle data a mesh shape points into; scale already applied.
struct MeshData {
  std::vector<btVector3> vertices;
  std::vector<int> indices;  // three per triangle, all in range
  std::unique_ptr<btTriangleIndexVertexArray> array;
};

// A built shape's dimensions in world units, in the shape's own frame (the
// collider's centre, the object's rotation).
struct ShapeGeom {
  ShapeKind kind = ShapeKind::Box;
  btVector3 half{0.5f, 0.5f, 0.5f};  // box
  float radius = 0.5f;               // sphere, capsule
  float halfSegment = 0.5f;          // capsule: half the straight part
  int axis = 1;                      // capsule
  const MeshData* mesh = nullptr;
  const btBvhTriangleMeshShape* meshShape = nullptr;
};

// The dimensions of a box, sphere or capsule at a lossy scale; a fixable
// oddity (a capsule axis out of range) sets `problem`.
void measure(const ShapeDesc& desc, Vec3 scale, ShapeGeom& geom, std::string& problem);
// The Bullet shape for measured box, sphere or capsule dimensions.
std::unique_ptr<btCollisionShape> convexShape(const ShapeGeom& geom);

// Builds the Bullet shape for a description at a lossy scale; null when the
// shape cannot be built (an empty mesh), with the reason in `problem`. A
// fixable oddity (a capsule axis out of range) also sets `problem`.
std::unique_ptr<btCollisionShape> buildShape(const ShapeDesc& desc, Vec3 scale, ShapeGeom& geom,
                                             std::unique_ptr<MeshData>& mesh, std::string& problem);

// The shape's frame relative to its object: the centre, scaled.
inline Vec3 scaledCenter(const ShapeDesc& desc, Vec3 scale) {
  return Vec3::scale(desc.center, scale);
}

float volumeOf(const ShapeGeom& g);
// Closest point of the shape (at `at`) to p; `inside` says p is within it
// (then the result is p).
btVector3 closestPoint(const ShapeGeom& g, const btTransform& at, const btVector3& p, bool& inside);
bool containsPoint(const ShapeGeom& g, const btTransform& at, const btVector3& p);
bool touchesSphere(const ShapeGeom& g, const btTransform& at, const btVector3& c, float r);

// Closest point of triangle abc to p.
btVector3 closestOnTriangle(const btVector3& p, const btVector3& a, const btVector3& b,
                            const btVector3& c);

}  // namespace tw::phys
