#include "game/level/WorldEdge.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include "engine/core/Log.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/GameObject.h"
#include "game/core/Variant.h"

namespace tw::game {

namespace {
// Past the wall's outer face by this much, the player is outside.
constexpr float kSlack = 1;

std::string at(Vec3 p) {
  char b[80];
  std::snprintf(b, sizeof b, "(%.1f, %.1f, %.1f)", p.x, p.y, p.z);
  return b;
}
}  // namespace

template <class V>
void WorldEdgeT<V>::onCreate() {
  auto* ground = gameObject().template getComponent<BoxCollider>();
  if (!ground) {
    Log::error(gameObject().path() +
               ": the world's edge needs the ground's box shape on its object");
    return;
  }
  const Transform& t = transform();
  const Vec3 c = t.transformPoint(ground->center);
  const Vec3 s = t.lossyScale();
  const Vec3 half{std::fabs(ground->size.x * s.x) / 2, std::fabs(ground->size.y * s.y) / 2,
                  std::fabs(ground->size.z * s.z) / 2};
  min_ = {c.x - half.x, c.y + half.y, c.z - half.z};
  max_ = {c.x + half.x, c.y + half.y + ceiling, c.z + half.z};
  ready_ = true;

  // Four walls standing on the ground's edge, outside it, and a lid.
  const float w = wallThickness, h = ceiling;
  const float lenX = 2 * half.x + 2 * w, lenZ = 2 * half.z + 2 * w;
  const float y = min_.y + h / 2;
  wall("EdgeNorth", {c.x, y, max_.z + w / 2}, {lenX, h, w}, true);
  wall("EdgeSouth", {c.x, y, min_.z - w / 2}, {lenX, h, w}, true);
  wall("EdgeEast", {max_.x + w / 2, y, c.z}, {w, h, lenZ}, true);
  wall("EdgeWest", {min_.x - w / 2, y, c.z}, {w, h, lenZ}, true);
  wall("EdgeCeiling", {c.x, max_.y + w / 2, c.z}, {lenX, w, lenZ}, false);
}

template <class V>
void WorldEdgeT<V>::wall(const char* name, Vec3 centre, Vec3 size, bool marked) {
  Engine& e = engine();
  GameObject* o = e.createObject(name, &transform());
  o->transform().setPosition(centre);
  // Outside the aiming rays' layers: the aim and the guns see through it.
  o->setLayer(2);
  const Vec3 s = transform().lossyScale();
  const Vec3 local{size.x / std::fabs(s.x), size.y / std::fabs(s.y), size.z / std::fabs(s.z)};
  o->template addComponent<BoxCollider>()->setSize(local);
  if (!marked) return;
  // The band along the edge: low, in a warning colour, seen from above by
  // the map picture.
  static const std::shared_ptr<Material> look = [] {
    auto m = std::make_shared<Material>("WorldEdge");
    m->color = {0.95f, 0.45f, 0.1f, 1};
    return m;
  }();
  GameObject* band = e.createObject(std::string(name) + "Band", &o->transform());
  band->transform().setPosition({centre.x, min_.y + markHeight / 2, centre.z});
  band->transform().setLocalScale({local.x, markHeight / std::fabs(s.y), local.z});
  auto* r = band->template addComponent<MeshRenderer>();
  r->setPrimitive("box");
  r->materials.emplace_back(look);
}

template <class V>
bool WorldEdgeT<V>::inside(Vec3 p) const {
  if (!ready_) return true;
  return p.x >= min_.x - wallThickness - kSlack && p.x <= max_.x + wallThickness + kSlack &&
         p.z >= min_.z - wallThickness - kSlack && p.z <= max_.z + wallThickness + kSlack &&
         p.y >= min_.y - fallDepth && p.y <= max_.y + wallThickness + kSlack;
}

template <class V>
void WorldEdgeT<V>::onFixedStep() {
  keepInside();
}

template <class V>
void WorldEdgeT<V>::keepInside() {
  Transform* who = player.get();
  if (!who) return;
  const Vec3 p = who->position();
  if (inside(p) && std::isfinite(p.x + p.y + p.z)) return;
  Transform* best = nullptr;
  float bestDistance = std::numeric_limits<float>::infinity();
  if (Transform* points = spawnPoints.get()) {
    for (int i = 0; i < points->childCount(); ++i) {
      Transform* s = points->child(i);
      float d = Vec3::distance(s->position(), p);
      if (!best || d < bestDistance) {
        best = s;
        bestDistance = d;
      }
    }
  }
  Vec3 to =
      best ? best->position() : Vec3{(min_.x + max_.x) / 2, min_.y + 1, (min_.z + max_.z) / 2};
  Log::warning(who->gameObject().name() + " left the playable area at " + at(p) + "; put back at " +
               (best ? best->gameObject().name() : std::string("the middle of the ground")));
  if (auto* body = who->gameObject().template getComponent<Rigidbody>()) {
    body->teleport(to);
    body->setVelocity({});
    body->setAngularVelocity({});
  }
  who->setPosition(to);
}

template class WorldEdgeT<Qen>;
template class WorldEdgeT<Zyr>;

}  // namespace tw::game
