#include "game/combat/Strikes.h"

#include <array>

#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/standard/TrafficCar.h"
#include "game/actors/CiviliansAI.h"
#include "game/actors/DragonHealth.h"
#include "game/actors/EnemyShark.h"
#include "game/actors/EnemyShooter.h"
#include "game/combat/Barrels.h"
#include "game/combat/CarDamage.h"
#include "game/combat/EnableExpolosion.h"
#include "game/core/Variant.h"
#include "game/level/GameManager.h"

namespace tw::game {

namespace {

constexpr uint8_t kBullet = static_cast<uint8_t>(Weapon::Bullet);
constexpr uint8_t kMissile = static_cast<uint8_t>(Weapon::Missile);
constexpr uint8_t kArea = static_cast<uint8_t>(Weapon::AreaAttack);

// One line of the table: a tag, the weapons that strike it in each game, and
// the entry point.
template <class V>
struct Line {
  std::string_view tag;
  uint8_t gameOne, gameTwo;
  void (*strike)(GameObject& hit, const Strike& s);
  // Also struck through an untagged part of it (found above the part).
  bool throughParts = false;
};

// A particle gun's dragon hit is always 20, whatever the gun's damage.
constexpr float kBulletOnDragon = 20;

template <class V>
void onSoldier(GameObject& o, const Strike& s) {
  if (auto* c = o.template getComponent<EnemyShooterT<V>>()) {
    c->ReduceEnemyHealth(s.damage);
  } else if (s.weapon == Weapon::Bullet) {
    // Guns also wreck a car that is tagged as an enemy.
    if (auto* car = o.template getComponent<CarDamageT<V>>()) car->ReduceCarHealth(s.damage);
  }
}

template <class V>
void onPlayer(GameObject&, const Strike& s) {
  if (!s.by.mayHurtPlayer()) return;
  const float damage = s.damage;
  GameManagerT<V>::instance.with("GameManager.instance.ReducePlayerHealth",
                                 [damage](auto& gm) { gm.ReducePlayerHealth(damage); });
}

template <class V>
void onCar(GameObject& o, const Strike& s) {
  if (auto* c = o.template getComponent<CarDamageT<V>>()) c->ReduceCarHealth(s.damage);
}

template <class V>
void onDragon(GameObject& o, const Strike& s) {
  if (!s.by.mayHurtDragon()) return;
  if (auto* c = o.template getComponent<DragonHealthT<V>>())
    c->GetDamage(s.weapon == Weapon::Bullet ? kBulletOnDragon : s.damage);
}

template <class V>
void onBarrels(GameObject& o, const Strike&) {
  if (auto* c = o.template getComponent<BarrelsT<V>>()) c->Destroy();
}

template <class V>
void onShark(GameObject& o, const Strike&) {
  if (auto* c = o.template getComponent<EnemySharkT<V>>()) c->GetDamage();
}

template <class V>
void onCivilian(GameObject& o, const Strike&) {
  if constexpr (!isGameOne<V>) {
    if (auto* c = o.template getComponent<CiviliansAIT<V>>()) c->GetDamage();
  } else {
    (void)o;
  }
}

// A traffic car struck on its root ("TrafficCar", the explosion below it) or
// on its part ("Traffic", the explosion on the part itself); the car
// component sits on the root, found on the hit object or above it.
template <class V>
void crashTraffic(GameObject& hit, const Strike& s, bool blastBelow) {
  auto* blast = blastBelow ? hit.template getComponentInChildren<EnableExpolosionT<V>>()
                           : hit.template getComponent<EnableExpolosionT<V>>();
  if (blast) blast->EnableBlast();
  TrafficCar* car = hit.getComponentInParent<TrafficCar>();
  if (!car) {
    if (s.weapon == Weapon::Missile)
      Log::error(hit.path() + ": traffic car without a TrafficCar on it or above it; it stays");
    return;
  }
  car->crashed = true;
  s.by.removeTraffic(hit, car->gameObject());
}

template <class V>
void onTrafficRoot(GameObject& o, const Strike& s) {
  Log::info("came here to start coroutine ");
  crashTraffic<V>(o, s, true);
}

template <class V>
void onTrafficPart(GameObject& o, const Strike& s) {
  crashTraffic<V>(o, s, false);
}

template <class V>
constexpr std::array<Line<V>, 9> kLines{{
    {"Enemy", kBullet | kMissile | kArea, kBullet | kMissile | kArea, &onSoldier<V>},
    {"Player", kBullet | kMissile, kBullet | kMissile, &onPlayer<V>},
    {"car", kBullet | kMissile | kArea, kBullet | kMissile | kArea, &onCar<V>},
    {"AIDragon", kBullet | kMissile | kArea, kBullet | kMissile | kArea, &onDragon<V>},
    {"barrels", kMissile | kArea, kMissile | kArea, &onBarrels<V>, true},
    {"EvilShark", kMissile, kMissile, &onShark<V>},
    {"TrafficCar", kMissile, kMissile, &onTrafficRoot<V>},
    {"civilian", 0, kMissile | kArea, &onCivilian<V>},
    {"Traffic", kArea, kMissile | kArea, &onTrafficPart<V>},
}};

}  // namespace

template <class V>
bool strikeTarget(GameObject& hit, const Strike& s) {
  const auto weapon = static_cast<uint8_t>(s.weapon);
  auto strikes = [weapon](const Line<V>& line) {
    return ((isGameOne<V> ? line.gameOne : line.gameTwo) & weapon) != 0;
  };
  for (const Line<V>& line : kLines<V>) {
    if (!hit.compareTag(line.tag)) continue;
    if (!strikes(line)) return false;
    line.strike(hit, s);
    return true;
  }
  // A part with no line of its own (one barrel of a group): the target is
  // the nearest object above it that a line strikes through its parts.
  for (Transform* up = hit.transform().parent(); up; up = up->parent()) {
    GameObject& o = up->gameObject();
    for (const Line<V>& line : kLines<V>) {
      if (!o.compareTag(line.tag)) continue;
      if (!line.throughParts || !strikes(line)) return false;
      line.strike(o, s);
      return true;
    }
  }
  return false;
}

template bool strikeTarget<Qen>(GameObject&, const Strike&);
template bool strikeTarget<Zyr>(GameObject&, const Strike&);

}  // namespace tw::game
