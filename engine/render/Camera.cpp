#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Screen.h"
#include "engine/math/Mathf.h"
#include "engine/scene/GameObject.h"

namespace tw {
namespace {

std::vector<Ref<Camera>>& live() {
  static std::vector<Ref<Camera>> v;
  return v;
}

}  // namespace

void Camera::onEnable() {
  live().push_back(this);
}

void Camera::onDisable() {
  auto& v = live();
  std::erase_if(v, [this](const Ref<Camera>& c) { return !c || c.get() == this; });
}

const std::vector<Ref<Camera>>& Camera::allCameras() {
  return live();
}

Camera* Camera::main() {
  for (const Ref<Camera>& c : live()) {
    Camera* cam = c.get();
    if (cam && cam->isActiveAndEnabled() && cam->gameObject().compareTag("MainCamera")) return cam;
  }
  return nullptr;
}

float Camera::aspect() const {
  return static_cast<float>(Screen::width()) / static_cast<float>(Screen::height());
}

Vec2 Camera::halfExtent() const {
  if (orthographic) return {orthographicSize * aspect(), orthographicSize};
  float fov = mathf::clamp(fieldOfView, 1e-3f, 179.0f);
  // At 60 degrees h is tan 30°, about 0.577, so a point 10 ahead and 5.77 up lands on viewport y =
  // 1, the top edge.
  float h = std::tan(fov * 0.5f * mathf::kDeg2Rad);
  return {h * aspect(), h};
}

Vec3 Camera::eye() const {
  return transform().position() + shakeOffset;
}

Vec3 Camera::worldToViewportPoint(Vec3 world) const {
  const Transform& t = transform();
  Vec3 c = t.rotation().inverse() * (world - eye());
  Vec2 e = halfExtent();
  float scale = 1;
  if (!orthographic) {
    // On the camera's own plane the point has no screen position; keep the
    // sign so points just behind stay behind.
    float z = std::fabs(c.z) < 1e-6f ? std::copysign(1e-6f, c.z) : c.z;
    scale = 1 / z;
  }
  return {c.x * scale / e.x * 0.5f + 0.5f, c.y * scale / e.y * 0.5f + 0.5f, c.z};
}

Vec3 Camera::viewportToWorldPoint(Vec3 v) const {
  Vec2 e = halfExtent();
  // An orthographic view is equally wide at every depth, so only perspective scales the offset by
  // the distance.
  float d = orthographic ? 1.0f : v.z;
  Vec3 c{(v.x - 0.5f) * 2 * e.x * d, (v.y - 0.5f) * 2 * e.y * d, v.z};
  return eye() + transform().rotation() * c;
}

Vec3 Camera::worldToScreenPoint(Vec3 world) const {
  Vec3 v = worldToViewportPoint(world);
  return {v.x * static_cast<float>(Screen::width()), v.y * static_cast<float>(Screen::height()),
          v.z};
}

Vec3 Camera::screenToWorldPoint(Vec3 s) const {
  return viewportToWorldPoint(
      {s.x / static_cast<float>(Screen::width()), s.y / static_cast<float>(Screen::height()), s.z});
}

ScreenRay Camera::screenPointToRay(Vec2 screen) const {
  Vec3 origin = screenToWorldPoint({screen.x, screen.y, nearClipPlane});
  // Orthographic rays run parallel to forward; perspective rays fan out from the eye, so the
  // near-plane point also gives the direction.
  Vec3 dir = orthographic ? transform().forward() : (origin - eye()).normalized();
  return {origin, dir};
}

}  // namespace tw
