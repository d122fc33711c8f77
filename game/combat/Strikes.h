#pragma once
// The one table of what a strike does to what it hits: by the struck
// object's tag, the damage entry point of the target, for every weapon (the
// particle guns' bullets, the missiles and the player's area attack). A
// weapon hands the table its kind and damage, and keeps to itself what is
// its own (the bullets' hit locks, the way a traffic car is taken away).
#include <cstdint>
#include <string_view>

namespace tw {
class GameObject;
}

namespace tw::game {

enum class Weapon : uint8_t { Bullet = 1, Missile = 2, AreaAttack = 4 };

// What stays with the weapon that strikes.
class Striker {
 public:
  // Whether this strike may hurt the player / a dragon now (the bullets'
  // locks); the weapon arms its lock when it answers yes.
  virtual bool mayHurtPlayer() { return true; }
  virtual bool mayHurtDragon() { return true; }
  // A struck traffic car is taken away by the weapon's own routine: `hit` is
  // the object struck, `car` the object that carries its TrafficCar.
  virtual void removeTraffic(GameObject& hit, GameObject& car) = 0;

 protected:
  ~Striker() = default;
};

struct Strike {
  Weapon weapon;
  float damage;
  Striker& by;
};

// Deals the strike to `hit` by its tag. Returns whether a line of the table
// matched (a matching target that lacks its component still takes nothing).
template <class V>
bool strikeTarget(GameObject& hit, const Strike& s);

}  // namespace tw::game
