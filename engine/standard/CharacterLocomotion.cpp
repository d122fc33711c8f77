#include "engine/standard/CharacterLocomotion.h"

#include <cmath>

#include "engine/animation/Animator.h"
#include "engine/input/Input.h"
#include "engine/math/Mathf.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/runtime/Engine.h"

namespace tw {

namespace {
constexpr float kSkin = 0.02f;  // gap kept from what the rays hit
Vec3 flatten(Vec3 v) {
  return {v.x, 0, v.z};
}
}  // namespace

void CharacterLocomotion::move(Vec3 worldMove, bool) {
  if (!std::isfinite(worldMove.x) || !std::isfinite(worldMove.y) || !std::isfinite(worldMove.z))
    worldMove = {};
  if (worldMove.sqrLength() > 1) worldMove = worldMove.normalized();
  move_ = worldMove;
}

void CharacterLocomotion::fetch() {
  fetched_ = true;
  body_ = gameObject().getComponent<Rigidbody>();
  capsule_ = gameObject().getComponent<CapsuleCollider>();
  animator_ = gameObject().getComponent<Animator>();
}

void CharacterLocomotion::onStart() {
  fetch();
}

bool CharacterLocomotion::capsuleFrame(Vec3& bottom, float& radius, float& height) const {
  const CapsuleCollider* c = capsule_.get();
  const Transform& t = transform();
  Vec3 scale = t.lossyScale();
  if (!c) {
    bottom = t.position();
    radius = 0.5f;
    height = 2.0f;
    return false;
  }
  radius = c->radius * std::max(std::fabs(scale.x), std::fabs(scale.z));
  height = std::max(c->height * std::fabs(scale.y), 2 * radius);
  Vec3 centre = t.transformPoint(c->center);
  bottom = centre - Vec3::up() * (height * 0.5f);
  return true;
}

bool CharacterLocomotion::solidRay(Vec3 origin, Vec3 dir, float length, RaycastHit& hit) {
  PhysicsWorld& world = engine().system<PhysicsWorld>();
  Vec3 d = dir.normalized();
  float travelled = 0;
  // Triggers and the character's own shapes are looked through: cast again
  // from just beyond them.
  for (int i = 0; i < 6 && travelled < length; ++i) {
    Vec3 from = origin + d * travelled;
    if (!world.raycast(from, d, length - travelled, static_cast<uint32_t>(groundLayers), hit))
      return false;
    bool own = hit.rigidbody && hit.rigidbody == body_.get();
    bool trigger = hit.collider && hit.collider->isTrigger;
    if (!own && !trigger) {
      hit.distance += travelled;
      return true;
    }
    travelled += hit.distance + 1e-3f;
  }
  return false;
}

bool CharacterLocomotion::probeGround(Vec3 bottom, float radius, float, RaycastHit& hit) {
  // On a slope the rounded bottom touches the ground beside the line below
  // its centre, which lies lower by up to r / cos(slope) − r.
  float slack =
      radius / std::cos(mathf::clamp(maxSlopeAngle, 0.0f, 80.0f) * mathf::kDeg2Rad) - radius;
  Vec3 origin = bottom + Vec3::up() * radius;
  if (!solidRay(origin, Vec3::down(), radius + slack + groundCheckDistance, hit)) return false;
  return Vec3::angle(hit.normal, Vec3::up()) <= maxSlopeAngle + 0.5f;
}

Vec3 CharacterLocomotion::slideAlongWalls(Vec3 bottom, float radius, float height, Vec3 velocity) {
  Vec3 flat = flatten(velocity);
  if (flat.sqrLength() < 1e-8f) return velocity;
  Vec3 dir = flat.normalized();
  const float heights[] = {std::min(stepHeight + 0.1f, height * 0.5f), height * 0.5f,
                           height - radius};
  for (float h : heights) {
    RaycastHit hit;
    Vec3 origin = bottom + Vec3::up() * h;
    if (!solidRay(origin, dir, radius + flat.length() * PhysicsWorld::kStep + kSkin, hit)) continue;
    if (Vec3::angle(hit.normal, Vec3::up()) <= maxSlopeAngle + 0.5f) continue;  // walkable: a ramp
    Vec3 n = flatten(hit.normal);
    if (n.sqrLength() < 1e-8f) continue;
    n = n.normalized();
    float into = Vec3::dot(velocity, n);
    if (into < 0) velocity -= n * into;  // keep only the part along the wall
  }
  return velocity;
}

bool CharacterLocomotion::tryStepUp(Vec3 bottom, float radius, Vec3 horizontal) {
  Rigidbody* body = body_.get();
  if (!body || stepHeight <= 0) return false;
  Vec3 flat = flatten(horizontal);
  if (flat.sqrLength() < 1e-8f) return false;
  Vec3 dir = flat.normalized();
  RaycastHit hit;
  float reach = radius + flat.length() * PhysicsWorld::kStep + 0.05f;
  if (!solidRay(bottom + Vec3::up() * 0.05f, dir, reach, hit)) return false;
  if (Vec3::angle(hit.normal, Vec3::up()) <= maxSlopeAngle + 0.5f) return false;  // a ramp, walked
  // Where the foot lands: the top of the obstacle just past its face.
  Vec3 above = bottom + dir * (hit.distance + 0.1f) + Vec3::up() * (stepHeight + 0.05f);
  RaycastHit top;
  if (!solidRay(above, Vec3::down(), stepHeight + 0.05f, top)) return false;
  float rise = top.point.y - bottom.y;
  if (rise <= kSkin || rise > stepHeight) return false;
  if (Vec3::angle(top.normal, Vec3::up()) > maxSlopeAngle + 0.5f) return false;
  // Head room over the step.
  RaycastHit roof;
  float tall = capsule_ ? std::max(capsule_->height, 2 * capsule_->radius) : 2.0f;
  if (solidRay(top.point + Vec3::up() * kSkin, Vec3::up(), tall, roof)) return false;
  body->teleport(body->position() + Vec3::up() * (rise + kSkin) + dir * 0.05f);
  return true;
}

void CharacterLocomotion::turnToward(Vec3 flat, float dt) {
  if (flat.sqrLength() < 1e-6f) {
    turnAmount_ = 0;
    return;
  }
  Transform& t = transform();
  Vec3 fwd = flatten(t.forward());
  float signedAngle = 0;
  if (fwd.sqrLength() > 1e-8f) {
    signedAngle = Vec3::angle(fwd, flat);
    if (Vec3::cross(fwd, flat).y < 0) signedAngle = -signedAngle;
  }
  turnAmount_ = mathf::clamp(signedAngle / 90.0f, -1.0f, 1.0f);
  Quat want = Quat::lookRotation(flat.normalized());
  Quat yawOnly = Quat::euler(0, t.eulerAngles().y, 0);
  t.setRotation(Quat::rotateTowards(yawOnly, want, turnSpeed * dt));
}

void CharacterLocomotion::onFixedStep() {
  if (!fetched_) fetch();
  Rigidbody* body = body_.get();
  if (!body) return;  // moved in the per-frame hook instead
  float dt = PhysicsWorld::kStep;
  if (body->isKinematic()) {
    forwardAmount_ = 0;
    turnAmount_ = 0;
    return;
  }
  Vec3 bottom;
  float radius = 0, height = 0;
  capsuleFrame(bottom, radius, height);
  RaycastHit ground;
  bool onGround = probeGround(bottom, radius, height, ground);
  Vec3 v = body->velocity();
  // Not on the ground while moving up and away from it (thrown by a blast).
  if (onGround && v.y > 2.0f && ground.distance > radius + kSkin) onGround = false;
  grounded = onGround;
  groundNormal_ = onGround ? ground.normal : Vec3::up();

  Vec3 flat = flatten(move_);
  Vec3 want = flat * moveSpeed;
  turnToward(flat, dt);
  // How far the rounded bottom stands off the ground below its centre line:
  // r / cos(slope) − r when it touches a slope.
  float gap = 0;
  if (onGround) {
    float cosSlope = std::max(Vec3::dot(ground.normal.normalized(), Vec3::up()), 0.2f);
    gap = (ground.distance - radius) - (radius / cosSlope - radius);
  }
  if (onGround && gap <= kSkin) {
    // Along the surface, so a slope is walked rather than pushed into.
    Vec3 along = Vec3::projectOnPlane(want, ground.normal);
    if (along.sqrLength() > 1e-8f) along = along.normalized() * want.length();
    Vec3 target = slideAlongWalls(bottom, radius, height, along);
    if (flat.sqrLength() > 1e-6f && tryStepUp(bottom, radius, target)) target = flatten(target);
    Vec3 nv = Vec3::moveTowards(v, target, acceleration * dt);
    // Blasts may throw the body up; the ground keeps only what pushes away.
    if (v.y > nv.y && v.y > 0.5f) nv.y = v.y;
    body->setVelocity(nv);
    // Standing on walkable ground holds against gravity, so the body does
    // not creep down a slope.
    if (body->useGravity())
      body->addForce(engine().system<PhysicsWorld>().gravity() * -1.0f, ForceMode::Acceleration);
  } else {
    // In the air, or just above the ground and settling onto it.
    Vec3 target = slideAlongWalls(bottom, radius, height, want);
    float control = onGround ? acceleration : acceleration * 0.5f;
    Vec3 horiz = Vec3::moveTowards(flatten(v), flatten(target), control * dt);
    body->setVelocity({horiz.x, v.y, horiz.z});
  }
  forwardAmount_ =
      moveSpeed > 0 ? mathf::clamp01(flatten(body->velocity()).length() / moveSpeed) : 0;
}

void CharacterLocomotion::onUpdate() {
  if (!fetched_) fetch();
  if (!body_) {
    float dt = engine().time().deltaTime();
    Vec3 flat = flatten(move_);
    if (flat.sqrLength() >= 1e-6f && dt > 0) {
      turnToward(flat, dt);
      transform().setPosition(transform().position() + flat * (moveSpeed * dt));
    }
    forwardAmount_ = flat.length();
  }
  writeAnimator();
}

void CharacterLocomotion::writeAnimator() {
  Animator* anim = animator_.get();
  if (!anim || !anim->isActiveAndEnabled()) return;
  // Small changes are let go (each change is a reported event); rest and
  // full speed are always reached exactly.
  auto write = [anim](const char* name, float v) {
    if (!anim->hasParameter(name)) return;
    float now = anim->getFloat(name);
    bool settled = (v == 0 || std::fabs(v) == 1) && now != v;
    if (settled || std::fabs(v - now) >= 0.05f) anim->setFloat(name, v);
  };
  write("Forward", forwardAmount_);
  write("Turn", turnAmount_);
  if (anim->hasParameter("OnGround")) anim->setBool("OnGround", grounded);
}

void CharacterLocomotion::onDisable() {
  // A character whose walk is switched off stops where it is; its body keeps
  // only what gravity and blasts give it.
  move_ = {};
  forwardAmount_ = 0;
  turnAmount_ = 0;
  if (Rigidbody* body = body_.get(); body && !body->isKinematic()) {
    Vec3 v = body->velocity();
    body->setVelocity({0, v.y, 0});
  }
  writeAnimator();
}

// ---- input ------------------------------------------------------------

void CharacterLocomotionInput::onStart() {
  locomotion_ = gameObject().getComponent<CharacterLocomotion>();
}

Vec3 CharacterLocomotionInput::wantedMove() const {
  InputLayer& in = Engine::current().input().virtualInput();
  float v = in.axis("Vertical");
  float h = in.axis("Horizontal");
  if (!std::isfinite(v)) v = 0;
  if (!std::isfinite(h)) h = 0;
  Vec3 forward = Vec3::forward(), right = Vec3::right();
  const Transform* cam = cameraTransform.get();
  if (!cam) {
    if (Camera* main = Camera::main()) cam = &main->transform();
  }
  if (cam) {
    Vec3 f = Vec3::projectOnPlane(cam->forward(), Vec3::up());
    if (f.sqrLength() < 1e-8f)
      f = Vec3::projectOnPlane(cam->up(), Vec3::up());  // looking straight down
    if (f.sqrLength() > 1e-8f) {
      forward = f.normalized();
      right = Vec3::cross(Vec3::up(), forward);
    }
  }
  if (!takeHorizontalInput) return forward * std::min(std::fabs(v), kForwardOnlyLimit);
  return forward * v + right * h;
}

void CharacterLocomotionInput::onUpdate() {
  if (!locomotion_) locomotion_ = gameObject().getComponent<CharacterLocomotion>();
  if (CharacterLocomotion* loco = locomotion_.get()) loco->move(wantedMove());
}

void CharacterLocomotionInput::onDisable() {
  if (CharacterLocomotion* loco = locomotion_.get()) loco->move({});
}

}  // namespace tw
