// Force modes, explosion force and the body's pose against hand-worked
// velocity changes over one 0.02 s step.
#include <cmath>

#include "PhysicsFixture.h"

namespace tw::test {
namespace {

// The expected values are worked out with this length, so it must equal the step that the
// fixture's frames run.
constexpr float kDt = 0.02f;

// Compares axis by axis, so a failure shows which component is off, and the text tells which case
// or stage it came from.
void expectNear(Vec3 got, Vec3 want, float tol, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, tol) << what;
  EXPECT_NEAR(got.y, want.y, tol) << what;
  EXPECT_NEAR(got.z, want.z, tol) << what;
}

class RigidbodyTest : public PhysicsFixture {
 protected:
  // A weightless ball far from everything, without drag.
  Rigidbody* ball(float radius, float mass, Vec3 pos = {}) {
    GameObject* o = object("Ball", pos);
    sphere(o, radius);
    Rigidbody* b = body(o, false, false, mass);
    // Angular drag would shrink the spin within the step, and the expected spins leave no room for
    // it.
    b->setAngularDrag(0);
    return b;
  }
};

// Serves the force and the torque test. For torques, the force field holds the torque and
// wantDeltaV the change in angular velocity.
struct ForceCase {
  const char* name;
  ForceMode mode;
  float mass;
  Vec3 force;
  Vec3 wantDeltaV;
};

// The modes differ in whether the step length and the mass enter. With F = 10 and m = 2, Force
// gives 10 · 0.02 / 2 = 0.1 m/s, Acceleration 0.2, Impulse 5 and VelocityChange 10.
TEST_F(RigidbodyTest, ForceModesChangeVelocityAsDocumented) {
  const ForceCase cases[] = {
      {"force: F dt / m", ForceMode::Force, 2, {10, 0, 0}, {10 * kDt / 2, 0, 0}},
      {"acceleration: F dt", ForceMode::Acceleration, 2, {10, 0, 0}, {10 * kDt, 0, 0}},
      {"impulse: F / m", ForceMode::Impulse, 2, {10, 0, 0}, {5, 0, 0}},
      {"velocity change: F", ForceMode::VelocityChange, 2, {10, 0, 0}, {10, 0, 0}},
      {"force, heavy body", ForceMode::Force, 8, {0, 4, -8}, {0, 4 * kDt / 8, -8 * kDt / 8}},
      {"impulse, light body", ForceMode::Impulse, 0.5f, {0, 0, 1}, {0, 0, 2}},
  };
  for (const auto& c : cases) {
    Rigidbody* b = ball(0.5f, c.mass, {0, 100, 0});
    // The ball goes through one frame before it is pushed, so what is measured afterwards comes
    // from the push alone.
    frames();
    b->addForce(c.force, c.mode);
    // Forces gather until the next step.
    expectNear(b->velocity(), {}, 1e-6f, std::string(c.name) + " before the step");
    frames();
    expectNear(b->velocity(), c.wantDeltaV, 1e-4f, c.name);
    // ... and apply once.
    frames();
    // A force that was kept after its step would show here as twice the wanted change.
    expectNear(b->velocity(), c.wantDeltaV, 1e-4f, std::string(c.name) + " a step later");
    // The next ball starts at the same place. The old one is destroyed and a frame run first, or
    // the two would overlap and push each other apart.
    engine_->destroy(&b->gameObject());
    frames();
  }
}

// The inertia takes the place of the mass: torque 1 in Force mode gives 0.02 / 0.2 = 0.1 rad/s,
// and as an impulse 1 / 0.2 = 5 rad/s. Acceleration and VelocityChange leave it out.
TEST_F(RigidbodyTest, TorqueModesChangeSpinThroughTheInertia) {
  // A solid ball of mass 2 and radius 0.5: I = 2/5 m r² = 0.2.
  const float inertia = 0.2f;
  const ForceCase cases[] = {
      {"force", ForceMode::Force, 2, {0, 1, 0}, {0, kDt / inertia, 0}},
      {"acceleration ignores inertia", ForceMode::Acceleration, 2, {0, 1, 0}, {0, kDt, 0}},
      {"impulse", ForceMode::Impulse, 2, {0, 0, 1}, {0, 0, 1 / inertia}},
      {"velocity change", ForceMode::VelocityChange, 2, {1, 0, 0}, {1, 0, 0}},
  };
  for (const auto& c : cases) {
    Rigidbody* b = ball(0.5f, c.mass, {0, 100, 0});
    frames();
    b->addTorque(c.force, c.mode);
    frames();
    expectNear(b->angularVelocity(), c.wantDeltaV, 1e-3f, c.name);
    // A pure torque must leave the linear velocity at zero.
    expectNear(b->velocity(), {}, 1e-6f, std::string(c.name) + " does not push");
    engine_->destroy(&b->gameObject());
    frames();
  }
}

// Pushes of different modes made before one step are summed, not replaced by the last: 1 + 1 + 1 =
// 3 m/s.
TEST_F(RigidbodyTest, ForcesAddUpWithinAStep) {
  Rigidbody* b = ball(0.5f, 1, {0, 100, 0});
  frames();
  b->addForce({1, 0, 0}, ForceMode::VelocityChange);
  b->addForce({1, 0, 0}, ForceMode::VelocityChange);
  b->addForce({50, 0, 0}, ForceMode::Force);  // 50 · 0.02 / 1 = 1
  frames();
  expectNear(b->velocity(), {3, 0, 0}, 1e-4f, "three pushes");
}

TEST_F(RigidbodyTest, GravityAndDragFollowTheirFlags) {
  GameObject* o = object("Faller", {0, 100, 0});
  sphere(o, 0.5f);
  Rigidbody* b = body(o, false, true, 1);
  frames();
  frames();
  // Two steps of gravity: −9.81 · 0.02 · 2 ≈ −0.392 m/s.
  EXPECT_NEAR(b->velocity().y, -9.81f * kDt * 2, 1e-4f);
  b->setUseGravity(false);
  // Read once and used for both checks below. That works because the frame without gravity must
  // leave the velocity as it is, so the drag step starts from this same value.
  Vec3 before = b->velocity();
  frames();
  expectNear(b->velocity(), before, 1e-5f, "no gravity");
  // With drag 2 one step divides the speed by 1 + 2 · 0.02 = 1.04, so 0.392 m/s drops to about
  // 0.377.
  b->setDrag(2);
  frames();
  // Each step multiplies by 1 / (1 + drag · dt).
  expectNear(b->velocity(), before * (1 / (1 + 2 * kDt)), 1e-4f, "drag");
}

// One blast and the change it must make. The centre is in world space, and as the target sits at
// the origin it is also the offset from the body.
struct ExplosionCase {
  const char* name;
  bool boxBody;  // a 2 m cube instead of a ball of radius 0.5
  Vec3 centre;
  float force, radius, upwards;
  ForceMode mode;
  Vec3 wantDeltaV;
  Vec3 wantDeltaW;
};

// The push runs from the centre to the nearest point of the shape and acts there. Its size is
// force · (1 − distance / radius), zero beyond the radius and undiminished when the radius is 0.
// The upwards value lowers the centre for the direction only: the distance is still measured from
// the real one, which is why the lifted case keeps size 5.
TEST_F(RigidbodyTest, ExplosionForceFollowsTheRule) {
  // About 0.707, each component of a unit vector at 45 degrees. The cube gets 10 · 0.707 / 2 ≈
  // 3.54 m/s along both x and y.
  const float r2 = std::sqrt(0.5f);
  // About 3.54, used to bring the lifted direction to unit length. That case then gets 5 · 0.707 /
  // 2 ≈ 1.77 m/s on each axis and a spin of 0.5 · 3.54 / 0.2 ≈ 8.84 rad/s.
  const float d35 = std::sqrt(2.5f * 2.5f * 2);  // |(-2.5, 2.5, 0)|
  // Ball: mass 2, radius 0.5 at the origin, I = 0.2. Cube: mass 2, side 2.
  const ExplosionCase cases[] = {
      // Nearest shape point (0.5, 0, 0), 2.5 from the centre: 10 · (1 − 2.5/5) = 5 along −x.
      {"falls off with distance",
       false,
       {3, 0, 0},
       10,
       5,
       0,
       ForceMode::Impulse,
       {-2.5f, 0, 0},
       {}},
      {"radius 0 reaches everywhere at full force",
       false,
       {3, 0, 0},
       10,
       0,
       0,
       ForceMode::Impulse,
       {-5, 0, 0},
       {}},
      {"out of reach", false, {3, 0, 0}, 10, 2, 0, ForceMode::Impulse, {}, {}},
      {"force mode spreads over the step",
       false,
       {3, 0, 0},
       10,
       5,
       0,
       ForceMode::Force,
       {-5 * kDt / 2, 0, 0},
       {}},
      // Lifted: from (3, −2.5, 0) to (0.5, 0, 0); size 5 at the shape point, so the ball spins
      // about z by (0.5, 0, 0) × F / I.
      {"upwards modifier lifts and spins",
       false,
       {3, 0, 0},
       10,
       5,
       2.5f,
       ForceMode::Impulse,
       {-2.5f / d35 * 5 / 2, 2.5f / d35 * 5 / 2, 0},
       {0, 0, 0.5f * (2.5f / d35 * 5) / 0.2f}},
      // A centre inside the body: from the centre of mass, 0.1 away.
      {"centre inside pushes the centre of mass",
       false,
       {0.1f, 0, 0},
       10,
       5,
       0,
       ForceMode::VelocityChange,
       {-10 * (1 - 0.1f / 5), 0, 0},
       {}},
      // Corner-on cube: nearest point (1, 1, 0), diagonal push through the centre, no spin.
      {"cube edge",
       true,
       {3, 3, 0},
       10,
       0,
       0,
       ForceMode::Impulse,
       {-10 * r2 / 2, -10 * r2 / 2, 0},
       {}},
  };
  for (const auto& c : cases) {
    GameObject* o = object("Target", {0, 0, 0});
    if (c.boxBody) {
      box(o, {2, 2, 2});
    } else {
      sphere(o, 0.5f);
    }
    Rigidbody* b = body(o, false, false, 2);
    // The lifted case expects its full spin after the step, so nothing may damp it.
    b->setAngularDrag(0);
    frames();
    b->addExplosionForce(c.force, c.centre, c.radius, c.upwards, c.mode);
    frames();
    expectNear(b->velocity(), c.wantDeltaV, 1e-3f, c.name);
    expectNear(b->angularVelocity(), c.wantDeltaW, 2e-3f, std::string(c.name) + " spin");
    // Each target stands at the origin, so the last one has to go before the next is made.
    engine_->destroy(o);
    frames();
  }
}

TEST_F(RigidbodyTest, KinematicBodiesIgnoreForcesAndFollowMoves) {
  GameObject* o = object("Lift", {0, 0, 0});
  box(o, {1, 1, 1});
  Rigidbody* b = body(o, true);
  frames();
  // This push would move a dynamic body by 2 m in each step. The five frames that follow must show
  // no movement at all.
  b->addForce({100, 0, 0}, ForceMode::VelocityChange);
  frames(5);
  expectNear(b->position(), {}, 1e-6f, "no gravity, no force");
  // The target is taken up by the next step, which travels there in one go: 1 m in 0.02 s is the
  // 50 m/s expected at the end.
  b->movePosition({0, 1, 0});
  frames();
  expectNear(b->position(), {0, 1, 0}, 1e-5f, "moved in the step");
  expectNear(o->transform().position(), {0, 1, 0}, 1e-5f, "transform written back");
  // The step knew how fast it went.
  expectNear(b->velocity(), {0, 1 / kDt, 0}, 1e-2f, "move speed");
}

TEST_F(RigidbodyTest, TransformMovesTeleportDynamicBodiesKeepingVelocity) {
  Rigidbody* b = ball(0.5f, 1, {0, 100, 0});
  b->setVelocity({3, 0, 0});
  frames();
  // The next step first takes over the new transform and then moves the body on by its velocity,
  // hence 50 + 3 · 0.02 = 50.06.
  b->gameObject().transform().setPosition({50, 100, 0});
  frames();
  expectNear(b->position(), {50 + 3 * kDt, 100, 0}, 1e-4f, "moved by its transform");
  expectNear(b->velocity(), {3, 0, 0}, 1e-5f, "velocity kept");
  // Unlike a transform change, a teleport shows in the body's position before any frame has run.
  b->teleport({-50, 100, 0});
  expectNear(b->position(), {-50, 100, 0}, 1e-5f, "teleport is immediate");
  frames();
  expectNear(b->velocity(), {3, 0, 0}, 1e-5f, "teleport keeps velocity");
}

TEST_F(RigidbodyTest, FreezeRotationStopsSpin) {
  Rigidbody* b = ball(0.5f, 1, {0, 100, 0});
  b->setFreezeRotation(true);
  // Masking first asks for the whole set of rotation bits and says nothing about other
  // constraints.
  EXPECT_EQ(b->constraints() & kFreezeRotation, kFreezeRotation);
  frames();
  // The torque and the push go into the same step, so one frame shows that the spin is held while
  // the movement is not.
  b->addTorque({0, 5, 0}, ForceMode::VelocityChange);
  b->addForce({0, 0, 2}, ForceMode::VelocityChange);
  frames();
  expectNear(b->angularVelocity(), {}, 1e-6f, "frozen");
  expectNear(b->velocity(), {0, 0, 2}, 1e-5f, "still moves");
}

TEST_F(RigidbodyTest, InterpolationNeverChangesTheSimulatedPose) {
  // Two bodies far apart, one drawn with interpolation, stepped with frames
  // that do not line up with the physics steps.
  GameObject* a = object("Plain", {-100, 50, 0});
  sphere(a, 0.5f);
  Rigidbody* plain = body(a);
  GameObject* c = object("Smooth", {100, 50, 0});
  sphere(c, 0.5f);
  Rigidbody* smooth = body(c);
  smooth->setInterpolation(RigidbodyInterpolation::Interpolate);
  // A frame is shorter than a step, so some frames run no step at all. Those are the ones where a
  // drawn pose can go wrong.
  setFrameDt(0.013);
  bool sawBetween = false;
  for (int i = 0; i < 60; ++i) {
    // Taken before the frame: if exactly one step runs, this is the pose of the step before it and
    // one end of the range for the drawn pose.
    Vec3 before = smooth->position();
    uint64_t steps = world->stepCount();
    frames();
    Vec3 p = plain->position(), s = smooth->position();
    EXPECT_NEAR(s.y, p.y, 1e-6f) << "frame " << i;
    EXPECT_NEAR(c->transform().position().y, s.y, 1e-6f) << "frame " << i;
    Vec3 drawn = smooth->interpolatedPosition();
    Vec3 plainDrawn = plain->interpolatedPosition();
    // Compared exactly, because without interpolation the drawn position must be the simulated one
    // itself.
    EXPECT_EQ(plainDrawn, p) << "no interpolation: the simulated pose";
    if (world->stepCount() > steps) {
      // Drawn between the previous step's pose and this one's.
      float lo = std::min(before.y, s.y), hi = std::max(before.y, s.y);
      // After more than one step, the saved pose would be older than the previous step's and the
      // range would be too wide to prove anything.
      if (world->stepCount() == steps + 1) {
        EXPECT_GE(drawn.y, lo - 1e-5f) << "frame " << i;
        EXPECT_LE(drawn.y, hi + 1e-5f) << "frame " << i;
      }
      // The bodies are falling, so a drawn pose that lags behind is higher than the simulated one.
      if (drawn.y > s.y + 1e-5f) sawBetween = true;
    }
  }
  // A drawn pose that simply equalled the simulated one would pass every range check above. This
  // makes sure that blending really took place.
  EXPECT_TRUE(sawBetween) << "the drawn pose lags the simulated one between steps";
}

}  // namespace
}  // namespace tw::test

namespace tw::test {
namespace {

// Each box weighs in by its volume. For the big and the small one, (8 · −1 + 1 · 2) / 9 ≈ −0.67.
TEST_F(RigidbodyTest, CentreOfMassFollowsTheShapesVolumes) {
  const struct {
    const char* name;
    std::vector<std::pair<Vec3, Vec3>> boxes;  // centre, size (as children)
    Vec3 want;
  } cases[] = {
      {"one offset box", {{{0, 1, 0}, {1, 1, 1}}}, {0, 1, 0}},
      {"two equal boxes", {{{-1, 0, 0}, {1, 1, 1}}, {{1, 0, 0}, {1, 1, 1}}}, {0, 0, 0}},
      // Volumes 8 and 1: (8 · −1 + 1 · 2) / 9.
      {"big and small", {{{-1, 0, 0}, {2, 2, 2}}, {{2, 0, 0}, {1, 1, 1}}}, {-6.0f / 9, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* o = object("Body", {0, 100, 0});
    Rigidbody* b = body(o, false, false);
    // Part positions are world positions, so the body's height is added to each centre before the
    // part is parented to it.
    for (auto& [centre, size] : c.boxes) box(object("Part", centre + Vec3{0, 100, 0}, o), size);
    frames();
    Vec3 com = b->worldCenterOfMass() - Vec3{0, 100, 0};
    EXPECT_NEAR((com - c.want).length(), 0, 1e-4f);
    // The centre of mass may lie away from the object's origin, but the object must not shift to
    // meet it.
    EXPECT_NEAR((b->position() - Vec3{0, 100, 0}).length(), 0, 1e-5f) << "the object stays put";
    // A push through the centre of mass does not spin it.
    b->addForceAtPosition({0, 0, 5}, b->worldCenterOfMass(), ForceMode::Impulse);
    frames();
    expectNear(b->angularVelocity(), {}, 1e-4f, "no spin");
    engine_->destroy(o);
    frames();
  }
}

TEST_F(RigidbodyTest, KinematicBodiesPushAndCountForContacts) {
  GameObject* floor = object("Floor", {0, -0.5f, 0});
  box(floor, {40, 1, 40});
  GameObject* crate = object("Crate", {0, 0.5f, 0});
  box(crate, {1, 1, 1});
  Rigidbody* c = body(crate);
  listen(crate);
  GameObject* ram = object("Ram", {-3, 0.5f, 0});
  box(ram, {1, 1, 1});
  Rigidbody* r = body(ram, true);
  listen(ram);
  // Gives the crate time to settle on the floor and fall asleep, so the ram has to wake it.
  frames(150);
  EXPECT_TRUE(c->isSleeping()) << "at rest";
  // Throws away the callbacks recorded while settling. Only those from the push are looked at
  // below.
  take();
  for (int i = 0; i < 100; ++i) {
    // Moves 5 cm a frame, 5 m in all, from x = −3 to 2. The gap to the crate is 2 m, so contact
    // comes after about 40 frames and the rest is pushing.
    r->movePosition(r->position() + Vec3{0.05f, 0, 0});
    frames();
  }
  EXPECT_GT(crate->transform().position().x, 1.5f) << "pushed along";
  auto lines = withoutStays(take());
  // Both objects listen, and each must be told about the other.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Crate contact-enter Ram"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Ram contact-enter Crate"), lines.end());
}

TEST_F(RigidbodyTest, MoveRotationTurnsAKinematicBodyInTheStep) {
  GameObject* o = object("Door");
  box(o, {1, 2, 0.1f});
  Rigidbody* b = body(o, true);
  frames();
  Quat q = Quat::euler(0, 90, 0);
  b->moveRotation(q);
  // The turn is only requested so far, so the transform has to read as unturned until a step has
  // run.
  EXPECT_NEAR(Quat::angle(o->transform().rotation(), Quat{}), 0, 1e-3f) << "not before the step";
  frames();
  EXPECT_NEAR(Quat::angle(b->rotation(), q), 0, 1e-2f);
  EXPECT_NEAR(Quat::angle(o->transform().rotation(), q), 0, 1e-2f);
}

TEST_F(RigidbodyTest, ForcesWakeSleepingBodies) {
  GameObject* floor = object("Floor", {0, -0.5f, 0});
  box(floor, {40, 1, 40});
  GameObject* o = object("Crate", {0, 0.5f, 0});
  box(o, {1, 1, 1});
  Rigidbody* b = body(o);
  frames(200);
  // Stops the test if the crate is still awake, since waking it would then prove nothing.
  ASSERT_TRUE(b->isSleeping());
  b->addForce({0, 5, 0}, ForceMode::VelocityChange);
  frames();
  EXPECT_FALSE(b->isSleeping());
  // At 5 m/s one step lifts the crate by nearly 0.1 m from 0.5. The limit of 0.55 leaves room for
  // gravity.
  EXPECT_GT(o->transform().position().y, 0.55f);
}

}  // namespace
}  // namespace tw::test
