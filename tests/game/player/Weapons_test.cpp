// The robot's weapons for both games: the gun set-up from the stored gun and
// gun level, the bullet stream with its gun-sound and missile cadences, the
// melee area attack against every tag with its pushes, and ground shooting
// mode's switches.
#include <gtest/gtest.h>

#include "engine/animation/Animator.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/standard/CharacterLocomotion.h"
#include "engine/standard/FollowCamera.h"
#include "engine/standard/TrafficCar.h"
#include "engine/ui/VirtualButton.h"
#include "game/actors/CiviliansAI.h"
#include "game/actors/DragonHealth.h"
#include "game/actors/EnemyShooter.h"
#include "game/camera/SmoothMouseLook.h"
#include "game/combat/BulletScript.h"
#include "game/combat/CarDamage.h"
#include "game/combat/ShakeObject.h"
#include "tests/game/player/PlayerFixture.h"

namespace tw::game {
namespace {

// Sets up the rig, puts tagged bodies around the player and checks what the robot's weapons do to
// them and to the controls. Tests call the controller directly or press virtual buttons, run the
// clock past a known moment and then read components, the log or the sounds. Most of the timing
// checks sit just before and just after such a moment, so a changed delay in the game needs the
// matching runFor values changed too.
template <class V>
class WeaponsTest : public test::PlayerFixture<V> {
 protected:
  // A body at `offset` from the player, tagged, with component C if given.
  template <class C = void>
  GameObject* target(const char* name, const char* tag, Vec3 offset) {
    // The body stands one unit above the offset from the player's position. It is made kinematic,
    // so it holds its place until something pushes it, and the area attack test takes a cleared
    // kinematic flag as the sign of that push. With C left as void it gets no game component.
    GameObject* o = this->engine_->createObject(name);
    o->setTag(tag);
    o->transform().setPosition(this->player()->transform().position() + offset + Vec3{0, 1, 0});
    o->template addComponent<BoxCollider>();
    o->template addComponent<Rigidbody>()->setIsKinematic(true);
    if constexpr (!std::is_void_v<C>) o->template addComponent<C>();
    return o;
  }
  // Objects already marked for destruction don't count, so a missile that has just gone off is not
  // taken for a live one.
  int spawned(std::string_view name) const {
    int n = 0;
    this->engine_->forEachObject(
        [&](GameObject& o) { n += o.name() == name && !o.destroyMarked(); }, false);
    return n;
  }
  ShakeObjectT<V>& shaker() const {
    return *this->find(this->rigPath("MainCamera"))->template getComponent<ShakeObjectT<V>>();
  }
};
TYPED_TEST_SUITE(WeaponsTest, test::Variants);

// Gun and level work separately: the gun picks the emitter, the model and the shot, while the
// level picks the damage.
TYPED_TEST(WeaponsTest, GunSetUpFollowsTheStoredGunAndGunLevel) {
  using V = TypeParam;
  struct Case {
    int gun, level;
    int emitter;       // which of bullets serves
    int model;         // gun model used
    float damage;      // of that emitter's BulletScript (the scene sets 4)
    bool logged;       // the stored gun was refused
    const char* shot;  // the clip the emitter's sound source plays
  };
  // Levels 0 to 3 give damage 4, 5, 6 and 8, and level 4 leaves the scene's 4. A stored gun of 9
  // or -2 is refused and gun 0 serves instead, but the level still counts: {9, 3} fires from
  // emitter 0 with damage 8.
  const Case cases[] = {
      {0, 0, 0, 0, 4, false, "gun0"}, {1, 1, 1, 1, 5, false, "gun1"},
      {2, 2, 1, 2, 6, false, "gun2"}, {3, 3, 1, 3, 8, false, "gun2"},
      {0, 4, 0, 0, 4, false, "gun0"}, {9, 3, 0, 0, 8, true, "gun0"},
      {-2, 2, 0, 0, 6, true, "gun0"},
  };
  for (const Case& c : cases) {
    // Both values are stored before the rig opens, because the set-up under test reads them then.
    // The log is cleared so that a refusal from an earlier case can't answer for this one.
    this->setPref(V::Keys::currentGun, c.gun);
    this->setPref(V::Keys::gunLevel, c.level);
    this->log_.clear();
    this->openRig();
    auto& pc = this->robot();
    std::string emitter = "PlayerRig/Player/RobotBody/BulletEmitter" + std::to_string(c.emitter);
    // Compares addresses: the controller must use the very emitter in the rig, not one that merely
    // looks like it.
    EXPECT_EQ(pc.bulletEmitter(), &this->find(emitter)->transform()) << c.gun;
    EXPECT_EQ(pc.gun(), c.model) << c.gun;
    EXPECT_FLOAT_EQ(this->find(emitter)->template getComponent<BulletScriptT<V>>()->damage,
                    c.damage)
        << c.gun;
    EXPECT_FLOAT_EQ(this->find(emitter)->template getComponent<ParticleSystem>()->rateOverTime,
                    pc.fireRate);
    EXPECT_EQ(this->log_.contains("has no model under gunMesh"), c.logged) << c.gun;
    // Guns 1 and 2 share an emitter but not their shot.
    auto* shot = this->find(emitter)->template getComponent<AudioSource>();
    // Asserted, since the next line reads the clip's name through both pointers.
    ASSERT_TRUE(shot && shot->clip) << c.gun;
    EXPECT_EQ(shot->clip->name(), c.shot) << c.gun;
    // Ground shooting mode shows that model, and gun 1 has no missiles.
    pc.GroundShootingMode();
    std::string model =
        "PlayerRig/Player/RobotBody/UpperBody/UpperArm/GunMesh/Gun" + std::to_string(c.model);
    EXPECT_TRUE(this->active(model)) << c.gun;
    // Holds in both directions: hidden for model 1 and shown for the others.
    EXPECT_EQ(this->shown("PlayerControls/RobotControls/MissileButton"), c.model != 1) << c.gun;
  }
}

TYPED_TEST(WeaponsTest, HeldFireStreamsAndTicksEveryTwoSoundPeriodsMissilesAreCooledDown) {
  this->openRig();
  this->runUntilClock(5.0);  // past the first cooldowns
  auto* emitter = this->robot().bulletEmitter();
  auto* stream = emitter->gameObject().template getComponent<ParticleSystem>();
  auto* gunSound = emitter->gameObject().template getComponent<AudioSource>();
  int ticks = 0;
  // Watching starts before the press so that the sound at 0 s is counted, and only "play" events
  // from a bullet emitter count. The observer holds a reference to the local `ticks`, so it is
  // removed once the second is over.
  int watch = this->engine_->addObserver([&](std::string_view type, const json& f) {
    if (type == "sound" && f.value("how", "") == "play" &&
        f.value("object", "").find("BulletEmitter") != std::string::npos)
      ++ticks;
  });
  this->input().press("FireBullets");
  this->runFor(1.0);
  this->engine_->removeObserver(watch);
  EXPECT_TRUE(stream->isPlaying());
  EXPECT_TRUE(gunSound->isPlaying() || ticks > 0);
  // The next sound would come at 1.2 s, outside the one second run.
  EXPECT_EQ(ticks, 3);  // at 0, 0.4 and 0.8 s
  EXPECT_TRUE(this->player()->template getComponent<Animator>()->getBool("Shoot"));
  this->input().release("FireBullets");
  // The release takes a frame to reach the stream and the animator.
  this->frames();
  EXPECT_FALSE(stream->isPlaying());
  EXPECT_FALSE(this->player()->template getComponent<Animator>()->getBool("Shoot"));

  // Missile presses at 0, 3 and 4.5 s: launches at 0 and 4.5 only.
  const double presses[] = {0, 3, 4.5};
  // The press at 3 s is refused and the one at 4.5 s launches, so the cooldown lies between the
  // two. It also shows that a refused press doesn't start the cooldown again, as 4.5 s is only 1.5
  // s after it.
  double start = this->engine_->time().time();
  int launched = 0;
  for (double at : presses) {
    this->runUntilClock(start + at);
    // Counted afresh before each tap, because an earlier missile may still be flying or may have
    // gone.
    int before = this->spawned("PlayerMissile");
    this->tap("FireMissile");
    launched += this->spawned("PlayerMissile") > before;
  }
  EXPECT_EQ(launched, 2);
}

TYPED_TEST(WeaponsTest, TheAreaAttackHitsEveryTagOnceAShapeAndPushesEveryBody) {
  using V = TypeParam;
  this->openRig();
  this->runFor(0.2);
  // Health goes up to 1000 on these targets so that one hit of 150 leaves a number to read: 850. A
  // second hit on the same target would leave 700.
  GameObject* soldier = this->template target<EnemyShooterT<V>>("Soldier", "Enemy", {1.5f, 0, 0});
  soldier->template getComponent<EnemyShooterT<V>>()->enemyHealth = 1000;
  // Has the tag but not the component the damage goes to; it must still be pushed.
  GameObject* bare = this->target("BareSoldier", "Enemy", {-1.5f, 0, 0});  // no EnemyShooter
  GameObject* car = this->template target<CarDamageT<V>>("Car", "car", {0, 0, 1.8f});
  car->template getComponent<CarDamageT<V>>()->health = 1000;
  GameObject* dragon = this->template target<DragonHealthT<V>>("Dragon", "AIDragon", {0, 0, -1.8f});
  dragon->template getComponent<DragonHealthT<V>>()->health = 1000;
  // Stands about 1.7 from the player, well inside the area, so only its tag can spare it the
  // damage.
  GameObject* friendly =
      this->template target<EnemyShooterT<V>>("Friend", "Player", {1.2f, 0, 1.2f});
  friendly->template getComponent<EnemyShooterT<V>>()->enemyHealth = 1000;
  GameObject* traffic =
      this->template target<TrafficCar>("TrafficCar", "Traffic", {-1.2f, 0, 1.2f});
  GameObject* far = this->template target<EnemyShooterT<V>>("FarSoldier", "Enemy", {6, 0, 0});
  far->template getComponent<EnemyShooterT<V>>()->enemyHealth = 1000;
  this->frames();

  this->robot().Kick();
  EXPECT_TRUE(this->robot().isTransforming());
  // 0.2 s is before the hit at 0.25 s, and the 0.1 s further on takes the clock past it.
  this->runFor(0.2);
  EXPECT_EQ(soldier->template getComponent<EnemyShooterT<V>>()->enemyHealth, 1000)
      << "the kick lands at 0.25 s";
  this->runFor(0.1);
  EXPECT_EQ(soldier->template getComponent<EnemyShooterT<V>>()->enemyHealth, 850);
  EXPECT_EQ(car->template getComponent<CarDamageT<V>>()->health, 850);
  EXPECT_EQ(dragon->template getComponent<DragonHealthT<V>>()->health, 850);
  EXPECT_EQ(friendly->template getComponent<EnemyShooterT<V>>()->enemyHealth, 1000)
      << "\"Player\" takes no damage";
  EXPECT_EQ(far->template getComponent<EnemyShooterT<V>>()->enemyHealth, 1000) << "outside 2.5";
  EXPECT_TRUE(traffic->template getComponent<TrafficCar>()->crashed);
  // Every body in the area is pushed, the player's own included.
  for (GameObject* o : {soldier, bare, car, dragon, friendly, traffic, this->player()}) {
    // The targets began kinematic, so a cleared flag means that the push reached them.
    auto* b = o->template getComponent<Rigidbody>();
    EXPECT_FALSE(b->isKinematic()) << o->name();
  }
  EXPECT_TRUE(far->template getComponent<Rigidbody>()->isKinematic());
  this->runFor(0.2);
  Vec3 away = soldier->transform().position() - this->player()->transform().position();
  // A positive dot product means the soldier moves away from the player and not towards it.
  EXPECT_GT(Vec3::dot(soldier->template getComponent<Rigidbody>()->velocity(), away), 0.0f);
  // The robot is free 1.6 s after the press; the traffic car leaves 1 s after the hit.
  this->runFor(0.8);
  EXPECT_TRUE(this->log_.contains("coming here to reposition "));
  // 1.3 s after the press: the hit at 0.25 s plus one second is 1.25 s, so the car has just been
  // moved away. The robot is still busy here and comes free only in the next step, at 1.65 s.
  EXPECT_GT(traffic->transform().position().x, 4000);
  EXPECT_TRUE(this->robot().isTransforming());
  this->runFor(0.35);
  EXPECT_FALSE(this->robot().isTransforming());
}

// One busy flag guards all the attacks. While the punch runs, the kick, the stomp and the shooting
// mode are dropped and not queued, so nothing starts by itself once the punch is over.
TYPED_TEST(WeaponsTest, AttacksWaitForEachOtherAndTheStompEndsAfterItsImpact) {
  using V = TypeParam;
  this->openRig();
  this->robot().Punch();
  this->robot().Kick();  // dropped: the punch runs
  this->robot().Stomping();
  this->robot().GroundShootingMode();
  EXPECT_FALSE(this->robot().inShootingMode());
  this->runFor(1.55);
  EXPECT_FALSE(this->robot().isTransforming());
  this->frames(5);  // the punch animation ends
  // The stomp's times count from here: at 0.75 s the impact has come, at 1.55 s the robot is free
  // while the particles still show, and at 2.1 s they are gone.
  this->robot().Stomping();
  EXPECT_TRUE(this->robot().isTransforming());
  // The animation's impact event: 0.6 s into the stomp clip.
  this->runFor(0.75);
  EXPECT_TRUE(this->shown("Player/RobotBody/StompParticles"));
  // Compared with the game flag, so this checks that the object shows in game one and also that it
  // stays hidden in game two.
  EXPECT_EQ(this->shown("Player/RobotBody/StompObj"), isGameOne<V>);
  EXPECT_NEAR(this->shaker().shakeAmount, 0.2f, 1e-6f);
  this->runFor(0.8);
  EXPECT_FALSE(this->robot().isTransforming());
  EXPECT_TRUE(this->shown("Player/RobotBody/StompParticles"));
  this->runFor(0.55);
  EXPECT_FALSE(this->shown("Player/RobotBody/StompParticles"));
  // Game one's stomp sound comes from the animation, game two's from the button.
  EXPECT_GE(std::count(this->sounds.begin(), this->sounds.end(), "stomp"), 1);
}

TYPED_TEST(WeaponsTest, ShootingModeSwitchesCameraControlsAndWalk) {
  using V = TypeParam;
  this->openRig();
  GameObject* cam = this->find(this->rigPath("MainCamera"));
  auto& pc = this->robot();
  // The same call enters and leaves the mode, so the one further down switches it off again. The
  // switches are checked with no frame run in between: they have to happen within the call.
  pc.GroundShootingMode();
  EXPECT_TRUE(pc.inShootingMode());
  EXPECT_FALSE(cam->template getComponent<FollowCamera>()->enabled());
  EXPECT_TRUE(cam->template getComponent<SmoothMouseLookT<V>>()->enabled());
  EXPECT_FALSE(
      this->player()->template getComponent<CharacterLocomotionInput>()->takeHorizontalInput);
  EXPECT_TRUE(this->shown("PlayerControls/RobotControls/TouchPanel"));
  EXPECT_TRUE(this->shown("PlayerControls/RobotControls/CrossHair"));
  EXPECT_FALSE(this->shown("PlayerControls/RobotControls/KickButton"));
  EXPECT_FALSE(this->shown("PlayerControls/RobotControls/PlaneButton"));
  EXPECT_FALSE(this->shown("PlayerControls/RobotControls/StompButton"));
  EXPECT_TRUE(this->player()->template getComponent<Animator>()->getBool("Aim"));
  Vec3 aim = this->find("PlayerRig/Player/CamPlaces/Aim")->transform().position();
  // The camera is already at its aim place, with no glide towards it.
  EXPECT_LT(Vec3::distance(cam->transform().position(), aim), 1e-3f);

  // Walking only forward along the camera's heading, at most 0.6.
  auto* in = this->player()->template getComponent<CharacterLocomotionInput>();
  this->input().setAxisSensitivity("Horizontal", 0);
  this->input().setAxisSensitivity("Vertical", 0);
  // The stick is pushed right and back, yet the wanted move has to point along the camera's
  // heading with a length of 0.6: the sideways part is ignored and pulling back doesn't walk the
  // robot backwards.
  this->input().setAxis("Horizontal", 1);
  this->input().setAxis("Vertical", -1);
  this->frames();
  Vec3 move = in->wantedMove();
  EXPECT_NEAR(move.length(), 0.6f, 1e-4f);
  EXPECT_GT(Vec3::dot(move, cam->transform().forward()), 0.0f);
  // The axes are cleared so that walking plays no part in the checks on leaving the mode.
  this->input().setAxis("Horizontal", 0);
  this->input().setAxis("Vertical", 0);

  // Leaving while fire is held releases the virtual fire button.
  auto* fire = this->find(this->rigPath("PlayerControls/RobotControls/FireButton"))
                   ->template getComponent<VirtualButton>();
  // Switched on by hand, so that the press doesn't hang on whether the mode shows the button.
  fire->gameObject().setActive(true);
  fire->Press();
  this->frames();
  EXPECT_TRUE(this->robot()
                  .bulletEmitter()
                  ->gameObject()
                  .template getComponent<ParticleSystem>()
                  ->isPlaying());
  pc.GroundShootingMode();
  // Read before any frame has run, so leaving the mode must release the button itself. The stream
  // stops only in the frame after.
  EXPECT_FALSE(this->input().button("FireBullets"));
  this->frames();
  EXPECT_FALSE(this->robot()
                   .bulletEmitter()
                   ->gameObject()
                   .template getComponent<ParticleSystem>()
                   ->isPlaying());
  EXPECT_TRUE(cam->template getComponent<FollowCamera>()->enabled());
  EXPECT_FALSE(cam->template getComponent<SmoothMouseLookT<V>>()->enabled());
  EXPECT_TRUE(in->takeHorizontalInput);
  EXPECT_TRUE(this->shown("PlayerControls/RobotControls/PlaneButton"));
  EXPECT_FALSE(this->shown("PlayerControls/RobotControls/CrossHair"));
}

TYPED_TEST(WeaponsTest, AimingPitchesTheUpperBodyAndGunArmWithTheLookOverTheShoulder) {
  using V = TypeParam;
  this->openRig();
  this->setPref(V::Keys::currentGun, 0);
  GameObject* cam = this->find(this->rigPath("MainCamera"));
  auto& look = *cam->template getComponent<SmoothMouseLookT<V>>();
  this->robot().GroundShootingMode();
  this->runFor(1.2);  // past the dead-zone second
  Transform& player = this->player()->transform();
  Transform& chest = this->find("PlayerRig/Player/RobotBody/UpperBody")->transform();
  Transform& arm = this->find("PlayerRig/Player/RobotBody/UpperBody/UpperArm")->transform();
  for (float up : {-30.0f, 0.0f, 25.0f}) {
    SCOPED_TRACE(up);
    look.rotationY = up;  // positive looks up
    this->runFor(1);
    Vec3 view = cam->transform().forward();
    // The chest leans about the player's own right axis, never sideways.
    EXPECT_NEAR(Vec3::dot(chest.right(), player.right()), 1, 1e-3f);
    if (up != 0) {
      EXPECT_GT(chest.forward().y * view.y, 0.0f) << "the chest follows the look";
    }
    // The gun arm points the way the camera looks.
    EXPECT_LT(Vec3::angle(arm.forward(), view), 6.0f);
  }
  // Over the shoulder: the robot's body stays clear of the crosshair and of
  // most of the picture, and its gun is in sight.
  look.rotationY = 0;
  this->runFor(1);
  auto* view = cam->template getComponent<Camera>();
  float covered = 0;
  bool overCrosshair = false;
  for (MeshRenderer* r :
       this->find("PlayerRig/Player/RobotBody")->template getComponentsInChildren<MeshRenderer>()) {
    Bounds b = r->worldBounds();
    Vec2 mn{1e9f, 1e9f}, mx{-1e9f, -1e9f};
    for (int i = 0; i < 8; ++i) {
      Vec3 c{i & 1 ? b.max.x : b.min.x, i & 2 ? b.max.y : b.min.y, i & 4 ? b.max.z : b.min.z};
      Vec3 v = view->worldToViewportPoint(c);
      mn = {std::min(mn.x, v.x), std::min(mn.y, v.y)};
      mx = {std::max(mx.x, v.x), std::max(mx.y, v.y)};
    }
    mn = {std::max(mn.x, 0.0f), std::max(mn.y, 0.0f)};
    mx = {std::min(mx.x, 1.0f), std::min(mx.y, 1.0f)};
    if (mx.x > mn.x && mx.y > mn.y) covered += (mx.x - mn.x) * (mx.y - mn.y);
    // The crosshair and what lies just left of it, at its height.
    overCrosshair |= mn.x < 0.5f && mx.x > 0.38f && mn.y < 0.56f && mx.y > 0.44f;
  }
  EXPECT_FALSE(overCrosshair) << "a part of the robot covers the crosshair";
  EXPECT_LT(covered, 0.12f) << "the robot's parts' share of the picture";
  Transform& gun =
      this->find("PlayerRig/Player/RobotBody/UpperBody/UpperArm/GunMesh/Gun0")->transform();
  Vec3 g = view->worldToViewportPoint(gun.position());
  EXPECT_TRUE(g.z > 0 && g.x > 0 && g.x < 1 && g.y > 0 && g.y < 1) << "the gun in sight";
}

TYPED_TEST(WeaponsTest, TheAimingLayersLookPastThePlayersOwnBody) {
  // Aimed through its own body, the robot's guns would shoot the player.
  this->openRig();
  Vec3 p = this->player()->transform().position();
  RaycastHit hit;
  auto& world = this->engine_->template system<PhysicsWorld>();
  // The ray starts three units to the player's left at a height of 1 and runs right, straight
  // through the body. With the mask it has to go on to the wall.
  ASSERT_TRUE(world.raycast(p + Vec3{-3, 1, 0}, Vec3::right(), 1000, 513, hit));
  EXPECT_NE(hit.object, this->player());
  EXPECT_EQ(hit.object->name(), "Wall");
  // Other queries still meet it.
  ASSERT_TRUE(world.raycast(p + Vec3{-3, 1, 0}, Vec3::right(), 1000, hit));
  EXPECT_EQ(hit.object, this->player());
}

}  // namespace
}  // namespace tw::game
