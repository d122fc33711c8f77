#include "engine/render/FrameBuilder.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/math/Mathf.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/particles/ParticleWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/AmbientLight.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleRenderer.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/GameObject.h"

namespace tw {
namespace {

// With n of unit length, n·p + d is the signed distance of p from the plane in world units, which
// boxVisible compares with the box's reach.
struct Plane {
  Vec3 n;
  float d;
};

// The six planes of a view-projection (inside: n·p + d ≥ 0).
void frustumPlanes(const Mat4& m, Plane out[6]) {
  auto row = [&](int r) {
    return std::array<float, 4>{m.at(r, 0), m.at(r, 1), m.at(r, 2), m.at(r, 3)};
  };
  auto r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
  const std::array<float, 4>* rows[3] = {&r0, &r1, &r2};
  int k = 0;
  // A point is inside when its clip x, y and z lie between -w and w. For x that means row 3 plus
  // row 0 and row 3 minus row 0 both give at least 0, which makes the left and right planes; y and
  // z follow alike.
  for (int i = 0; i < 3; ++i) {
    for (float s : {1.0f, -1.0f}) {
      const auto& r = *rows[i];
      Vec3 n{r3[0] + s * r[0], r3[1] + s * r[1], r3[2] + s * r[2]};
      float d = r3[3] + s * r[3];
      float l = n.length();
      // A row sum without a direction cannot be normalised; the zero normal with d = 1 gives a
      // plane that rejects nothing.
      out[k++] = l > 0 ? Plane{n / l, d / l} : Plane{{}, 1};
    }
  }
}

bool boxVisible(const Plane planes[6], const Bounds& b) {
  Vec3 c = b.center(), e = b.extents();
  for (int i = 0; i < 6; ++i) {
    const Plane& p = planes[i];
    // The box's reach along the plane's normal. With a reach of 3, a centre 5 outside is culled
    // and one 2 outside is kept. A box near a frustum corner may pass though it is out of view,
    // which costs a draw but loses nothing.
    float r = e.x * std::fabs(p.n.x) + e.y * std::fabs(p.n.y) + e.z * std::fabs(p.n.z);
    if (Vec3::dot(p.n, c) + p.d < -r) return false;
  }
  return true;
}

Mat4 viewOf(Vec3 eye, Quat rotation) {
  return Mat4::trs(eye, rotation, {1, 1, 1}).affineInverse();
}

// A renderer on (or a little below) an interpolating body is drawn where the
// body is between its last two physics steps, not where the last step left it.
// Whether the drawn pose differs from the transform's; if so, it is in `out`.
bool drawnPose(const MeshRenderer& r, Mat4& out) {
  MeshRenderer::BodyCache& c = r.bodyCache;
  const uint64_t version = r.transform().poseVersion();
  const uint64_t made = Rigidbody::madeCount();
  // The search for a body is repeated only when the renderer's pose version changes, when bodies
  // have been made since, or when the body found has died. Finding none is remembered too, so
  // renderers without a body do not climb their parents each frame.
  if (c.lookupVersion != version || c.bodiesMade != made || (c.found && !c.body)) {
    c.body = nullptr;
    c.found = false;
    c.poseVersion = 0;
    const Transform* t = &r.transform();
    // Looks at the renderer's own object, its parent and its grandparent, and the nearest body
    // wins.
    for (int depth = 0; t && depth < 3; ++depth, t = t->parent()) {
      if (Rigidbody* body = t->gameObject().getComponent<Rigidbody>()) {
        c.body = body;
        c.found = true;
        break;
      }
    }
    c.lookupVersion = version;
    c.bodiesMade = made;
  }
  if (!c.found) return false;
  const auto* body = static_cast<const Rigidbody*>(c.body.get());
  if (body->interpolation() != RigidbodyInterpolation::Interpolate) return false;
  const Transform& t = body->transform();
  if (c.poseVersion != t.poseVersion()) {
    c.at = t.position();
    c.rotation = t.rotation();
    c.poseVersion = t.poseVersion();
  }
  const Vec3 at = c.at;
  const Quat rot = c.rotation;
  Vec3 drawnAt = body->interpolatedPosition();
  Quat drawnRot = body->interpolatedRotation();
  // An exact match means the body is drawn where its transform is, so the caller can use the
  // cached matrix and box instead of computing new ones.
  if (drawnAt == at && drawnRot.x == rot.x && drawnRot.y == rot.y && drawnRot.z == rot.z &&
      drawnRot.w == rot.w)
    return false;
  // Undoes the body's transform pose and applies the drawn one, so a child keeps its offset and
  // scale. With no rotation, a body at x = 10 drawn at 9.8 moves a renderer at 12 to 11.8.
  Mat4 shift =
      Mat4::trs(drawnAt, drawnRot, {1, 1, 1}) * Mat4::trs(at, rot, {1, 1, 1}).affineInverse();
  out = shift * r.cachedLocalToWorld();
  return true;
}

// Renderers that flash alike batch together: the flash to 8 bits a channel,
// 0 when there is none.
uint32_t flashKey(const Color& c) {
  auto q = [](float v) { return static_cast<uint32_t>(mathf::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); };
  const uint32_t a = q(c.a);
  // An alpha that rounds to 0 counts as no flash, whatever the colour. Red at alpha 0.5 gives
  // 0xFF000080, as 127.5 + 0.5 is cut to 128.
  return a ? (q(c.r) << 24 | q(c.g) << 16 | q(c.b) << 8 | a) : 0;
}

bool layerDrawn(int mask, const GameObject& o) {
  int l = o.layer();
  // A layer outside 0..31 has no bit in the mask, and shifting by it would be undefined, so it is
  // drawn for every camera. A mask of 5 draws layers 0 and 2.
  return l < 0 || l > 31 || (mask & (1 << l)) != 0;
}

}  // namespace

void FrameBuilder::addBatches(RenderFrame& f, std::vector<Item>& items, bool backToFront,
                              Range& out) {
  if (backToFront) {
    // Ties by placement order, so equal depths keep a steady order.
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
      // Blending needs the farthest first, so equal meshes are merged only where they end up next
      // to each other.
      return a.depth != b.depth ? a.depth > b.depth : a.placed < b.placed;
    });
  } else {
    // State first (one batch per mesh, submesh and material), near first within.
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
      // Pointers are compared only to bring equal ones together; their order has no meaning.
      if (a.mesh != b.mesh) return a.mesh < b.mesh;
      if (a.submesh != b.submesh) return a.submesh < b.submesh;
      if (a.material != b.material) return a.material < b.material;
      if (a.flash != b.flash) return a.flash < b.flash;
      return a.depth != b.depth ? a.depth < b.depth : a.placed < b.placed;
    });
  }
  out.first = static_cast<uint32_t>(f.batches.size());
  for (size_t i = 0; i < items.size();) {
    const Item& it = items[i];
    const MeshRenderer* r = placed_[it.placed].renderer;
    DrawBatch b;
    b.mesh = r->sharedDrawnMesh();
    b.submesh = it.submesh;
    b.material = it.material;
    b.firstInstance = static_cast<uint32_t>(f.instances.size());
    b.receiveShadows = r->receiveShadows;
    if (it.flash) b.flash = r->flash;
    // Takes the run of items that share mesh, submesh, material and flash key; their matrices go
    // in a row into f.instances. Sorted items A, A, B give two batches, of 2 instances and 1.
    size_t j = i;
    while (j < items.size() && items[j].mesh == it.mesh && items[j].submesh == it.submesh &&
           items[j].material == it.material && items[j].flash == it.flash) {
      f.instances.push_back(placed_[items[j].placed].model);
      ++j;
    }
    b.instanceCount = static_cast<uint32_t>(j - i);
    f.batches.push_back(std::move(b));
    i = j;
  }
  out.count = static_cast<uint32_t>(f.batches.size()) - out.first;
}

void FrameBuilder::addParticles(Engine& engine, RenderFrame& f, ViewPass& v, Vec3 right, Vec3 up,
                                Vec3 forward) {
  auto* world = engine.findSystem<ParticleWorld>();
  if (!world) return;
  // Each particle becomes a quad in particleScratch_ and a small record in facing_. Sorting the
  // records leaves the vertices in place, and particles of different systems are ordered among
  // each other.
  facing_.clear();
  particleScratch_.clear();
  for (ParticleSystem* ps : world->systems()) {
    if (!ps || !ps->isActiveAndEnabled() || ps->particles().empty()) continue;
    bool additive = false;
    Color tint = Color::white();
    float stretch = 0;
    if (auto* pr = ps->gameObject().getComponent<ParticleRenderer>()) {
      if (pr->material) {
        additive = pr->material->blend == Material::Blend::Additive;
        tint = pr->material->color;
      }
      stretch = pr->velocityScale;
    }
    const Transform& t = ps->transform();
    const bool local = ps->simulationSpace == ParticleSpace::Local;
    Vec3 origin = t.position();
    Quat rot = t.rotation();
    for (const Particle& p : ps->particles()) {
      Vec3 c = local ? origin + rot * p.position : p.position;
      float depth = Vec3::dot(c - v.eye, forward);
      // Particles level with the eye or behind it are dropped.
      if (depth <= 0) continue;
      Vec3 r = right * (p.size * 0.5f), u = up * (p.size * 0.5f);
      Color col{p.color.r * tint.r, p.color.g * tint.g, p.color.b * tint.b, p.color.a * tint.a};
      uint32_t first = static_cast<uint32_t>(particleScratch_.size());
      Vec3 corners[4] = {c - r - u, c + r - u, c + r + u, c - r + u};
      if (stretch > 0) {
        // A streak from the particle back along its motion, as wide as the
        // particle, turned about that line to face the eye; seen so nearly
        // end-on that it would look shorter than its width, the square.
        Vec3 trail = (local ? rot * p.velocity : p.velocity) * -stretch;
        Vec3 toParticle = c - v.eye;
        Vec3 across = Vec3::cross(trail, toParticle);
        float len = across.length();
        // len is the trail's length times the eye distance times the sine of the angle between
        // them, so this asks whether the trail seen from the eye is longer than half the size. At
        // size 0.2, a trail of 1 with a sine of 0.05 stays a square, as 0.05 is below 0.1. Passing
        // the test also keeps len above 0 for the division below.
        if (len > p.size * 0.5f * toParticle.length()) {
          across = across * (p.size * 0.5f / len);
          corners[0] = c + trail - across;
          corners[1] = c - across;
          corners[2] = c + across;
          corners[3] = c + trail + across;
        }
      }
      const Vec2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      // Two triangles over the four corners, six vertices in all, matching the count stored in the
      // record.
      for (int k : {0, 2, 1, 0, 3, 2}) particleScratch_.push_back({corners[k], uvs[k], col});
      facing_.push_back({depth, first, 6, additive});
    }
  }
  std::sort(facing_.begin(), facing_.end(),
            [](const Facing& a, const Facing& b) { return a.depth > b.depth; });
  // Alpha-blended quads go first, then additive ones, both still far to near. The ranges count
  // vertices, so three quads make 18.
  for (bool additive : {false, true}) {
    Range& out = additive ? v.particlesAdditive : v.particlesAlpha;
    out.first = static_cast<uint32_t>(f.particles.size());
    for (const Facing& q : facing_)
      if (q.additive == additive)
        f.particles.insert(f.particles.end(), particleScratch_.begin() + q.first,
                           particleScratch_.begin() + q.first + q.count);
    out.count = static_cast<uint32_t>(f.particles.size()) - out.first;
  }
}

void FrameBuilder::build(Engine& engine, RenderFrame& f, int width, int height) {
  f.clear();
  // A window without area still gives a frame of 1 by 1, which keeps the aspect division valid.
  f.width = std::max(1, width);
  f.height = std::max(1, height);
  const float aspect = static_cast<float>(f.width) / static_cast<float>(f.height);

  const AmbientLight* amb = AmbientLight::current();
  Color ambient = amb ? amb->color : AmbientLight{}.color;
  float ai = amb ? amb->intensity : 1;
  f.ambient = {ambient.r * ai, ambient.g * ai, ambient.b * ai, 1};

  // With no light at all the scene still reads: a sun from above and behind.
  Light* sun = Light::sun();
  f.sun = true;
  if (sun) {
    f.sunDirection = sun->transform().forward();
    f.sunColor = {sun->color.r * sun->intensity, sun->color.g * sun->intensity,
                  sun->color.b * sun->intensity, 1};
    f.shadows = shadowsEnabled && sun->shadows;
    f.shadowStrength = mathf::clamp(sun->shadowStrength, 0.0f, 1.0f);
  } else if (Light::all().empty()) {
    f.sunDirection = Quat::euler(50, 30, 0) * Vec3::forward();
    f.sunColor = {0.9f, 0.88f, 0.82f, 1};
    f.shadows = shadowsEnabled;
    f.shadowStrength = 0.6f;
  } else {
    f.sun = false;
  }

  // Cameras by depth, lower first (drawn under the later ones).
  const auto& cams = Camera::allCameras();
  // Holds up to 16 active cameras; any beyond that, in enabling order, are not drawn.
  Camera* order[16];
  int nc = 0;
  for (const Ref<Camera>& c : cams)
    if (Camera* cam = c.get(); cam && cam->isActiveAndEnabled() && nc < 16) order[nc++] = cam;
  for (int i = 1; i < nc; ++i)  // a few cameras; keeps enabling order for equal depths
    for (int j = i; j > 0 && order[j]->depth < order[j - 1]->depth; --j)
      std::swap(order[j], order[j - 1]);

  // Poses and boxes once, for every camera and the shadow casters.
  placed_.clear();
  for (const Ref<MeshRenderer>& rr : MeshRenderer::all()) {
    const MeshRenderer* r = rr.get();
    if (!r) continue;
    const Mesh* mesh = r->drawnMesh();
    if (!mesh || mesh->submeshes.empty()) continue;
    Placed p{r, mesh, {}, {}};
    // A renderer drawn where its transform is keeps the box worked out with the pose.
    if (drawnPose(*r, p.model)) {
      // The cached box belongs to the transform's pose, so a body drawn elsewhere needs its own,
      // or it could be culled at the screen's edge while visible.
      p.bounds = MeshRenderer::boundsOf(*mesh, p.model);
    } else {
      p.model = r->cachedLocalToWorld();
      p.bounds = r->cachedWorldBounds();
    }
    placed_.push_back(p);
  }

  for (int ci = 0; ci < nc; ++ci) {
    Camera& cam = *order[ci];
    ViewPass v;
    const Transform& t = cam.transform();
    v.eye = cam.eye();
    Quat rot = t.rotation();
    v.view = viewOf(v.eye, rot);
    // Keeps near above 0 and far beyond near, whatever the camera's fields say, so neither
    // projection divides by zero.
    float nearZ = std::max(cam.nearClipPlane, 1e-3f);
    float farZ = std::max(cam.farClipPlane, nearZ + 1e-2f);
    v.projection =
        cam.orthographic
            ? Mat4::orthographic(cam.orthographicSize * aspect, cam.orthographicSize, nearZ, farZ)
            : Mat4::perspective(mathf::clamp(cam.fieldOfView, 1.0f, 179.0f), aspect, nearZ, farZ);
    v.viewProjection = v.projection * v.view;
    v.clear = cam.clearFlags;
    v.clearColor = cam.backgroundColor;
    v.clearColor.a = 1;
    v.viewport[2] = f.width;
    v.viewport[3] = f.height;
    v.fog = !amb || amb->fog;
    v.fogColor = v.clearColor;
    v.fogEnd = farZ;
    // With the far clip at 1000 and fogStart at 0.6, fog begins at 600 and is full at 1000.
    v.fogStart = farZ * mathf::clamp(amb ? amb->fogStart : 0.6f, 0.0f, 1.0f);
    if (amb && v.eye.y < amb->seaLevel) v.tint = amb->underwaterColor;

    Plane planes[6];
    frustumPlanes(v.viewProjection, planes);
    const Vec3 fwd = rot * Vec3::forward();
    items_.clear();
    transparent_.clear();
    for (uint32_t pi = 0; pi < placed_.size(); ++pi) {
      const Placed& p = placed_[pi];
      if (!layerDrawn(cam.cullingMask, p.renderer->gameObject()) || !boxVisible(planes, p.bounds))
        continue;
      // One depth serves all submeshes of a renderer: the box centre's distance along the view
      // direction, not from the eye.
      float depth = Vec3::dot(p.bounds.center() - v.eye, fwd);
      for (uint32_t s = 0; s < p.mesh->submeshes.size(); ++s) {
        const Material* m = p.renderer->materialFor(s);
        // A submesh without a material counts as opaque.
        Item it{p.mesh, s, m, depth, pi, flashKey(p.renderer->flash)};
        (m && m->transparent() ? transparent_ : items_).push_back(it);
      }
    }
    addBatches(f, items_, false, v.opaque);
    addBatches(f, transparent_, true, v.transparent);
    addParticles(engine, f, v, rot * Vec3::right(), rot * Vec3::up(), fwd);
    f.views.push_back(v);
  }

  // The sun's shadow map covers a box around the main camera's view.
  Camera* main = Camera::main();
  // Without a main camera the shadows follow the one drawn last, on top of the others.
  if (!main && nc > 0) main = order[nc - 1];
  if (f.shadows && main) {
    const Transform& t = main->transform();
    // The box is centred half the shadow distance ahead: for 100 the radius is 50 and it reaches
    // from the camera to 100 in front. It starts from the transform's position, not eye(), so a
    // camera shake does not move the shadow map.
    float radius = shadowDistance * 0.5f;
    Vec3 centre = t.position() + t.forward() * radius;
    Vec3 dir = f.sunDirection.normalized();
    if (dir.sqrLength() < 0.5f) dir = Vec3::down();
    // Looking along an up vector nearly parallel to the direction leaves the roll undefined, so a
    // steep sun uses forward instead.
    Quat lrot = Quat::lookRotation(dir, std::fabs(dir.y) > 0.99f ? Vec3::forward() : Vec3::up());
    // Snap the centre to shadow-map texels so edges do not crawl as the camera moves.
    float texel = 2 * radius / 2048.0f;
    // Rounding is done in the light's own axes, where texels lie on a grid. With radius 50 a texel
    // is about 0.0488, so x = 10.03 snaps down to texel 205, about 10.01. Depth needs no snapping.
    Vec3 lc = lrot.inverse() * centre;
    lc = {std::floor(lc.x / texel) * texel, std::floor(lc.y / texel) * texel, lc.z};
    centre = lrot * lc;
    // The eye stands 4 radii towards the sun and the far plane lies at 8, so the centre is midway
    // in depth and casters between the sun and the view still fit.
    Vec3 eye = centre - dir * (radius * 4);
    f.shadowViewProjection =
        Mat4::orthographic(radius, radius, 0.1f, radius * 8) * viewOf(eye, lrot);
    items_.clear();
    for (uint32_t pi = 0; pi < placed_.size(); ++pi) {
      const Placed& p = placed_[pi];
      // Casters are not tested against any camera's frustum or mask, as an object out of view can
      // throw its shadow into it.
      if (!p.renderer->castShadows) continue;
      // A cube's corner lies 1.73 half sides from its centre, so 1.8 radii enclose the cube around
      // the view; the box's half diagonal lets in casters that only reach into it.
      float reach = radius * 1.8f + p.bounds.extents().length();
      if ((p.bounds.center() - centre).sqrLength() > reach * reach) continue;
      for (uint32_t s = 0; s < p.mesh->submeshes.size(); ++s) {
        const Material* m = p.renderer->materialFor(s);
        if (m && m->transparent()) continue;
        // Material, depth and flash are left blank so that all casters of one mesh and submesh
        // merge into a single batch.
        items_.push_back({p.mesh, s, nullptr, 0, pi, 0});
      }
    }
    addBatches(f, items_, false, f.shadowCasters);
  } else {
    // Clearing the flag means that shadows set in a finished frame come with a matrix and a caster
    // range built for it.
    f.shadows = false;
  }
}

}  // namespace tw
