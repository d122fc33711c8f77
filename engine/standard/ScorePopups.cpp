#include "engine/standard/ScorePopups.h"

#include <charconv>

#include "engine/math/Mathf.h"
#include "engine/render/Camera.h"
#include "engine/runtime/Engine.h"
#include "engine/standard/WallBetween.h"

namespace tw {
namespace {

Ref<ScorePopups>& currentPool() {
  static Ref<ScorePopups> p;
  return p;
}

}  // namespace

ScorePopups* ScorePopups::current() {
  ScorePopups* p = currentPool().get();
  return p && p->isActiveAndEnabled() ? p : nullptr;
}

void ScorePopups::onEnable() {
  currentPool() = this;
}

void ScorePopups::onDisable() {
  // Another pool may have been enabled since; its registration must survive this one's disabling.
  if (currentPool().get() == this) currentPool().reset();
}

void ScorePopups::show(Vec3 at, int amount) {
  Popup* slot = &pool_[0];
  for (Popup& p : pool_) {
    if (!p.live) {
      slot = &p;
      break;
    }
    // Reached only while no free slot has turned up, so this tracks the oldest live one.
    if (p.age > slot->age) slot = &p;
  }
  slot->at = at;
  slot->age = 0;
  slot->live = true;
  char* out = slot->chars;
  char* end = slot->chars + sizeof slot->chars;
  if (amount >= 0) *out++ = '+';
  // The longest text, a sign and ten digits, takes 11 of the 16 chars, so the conversion always
  // fits. No terminator is written; length marks the end.
  out = std::to_chars(out, end, amount).ptr;
  slot->length = static_cast<uint8_t>(out - slot->chars);
  slot->hidden = behindWall(*slot);
}

bool ScorePopups::behindWall(const Popup& p) {
  const Camera* cam = Camera::main();
  return hideBehindWalls && cam &&
         wallBetween(engine(), cam->eye(), positionOf(p), static_cast<uint32_t>(wallLayers),
                     nullptr);
}

Vec3 ScorePopups::positionOf(const Popup& p) const {
  return p.at + Vec3{0, startHeight + riseSpeed * p.age, 0};
}

float ScorePopups::alphaOf(const Popup& p) const {
  if (!p.live || lifetime <= 0) return 0;
  // Full for the first half, then fading out.
  float t = mathf::clamp(p.age / lifetime, 0.0f, 1.0f);
  // At three quarters of the lifetime this gives 1 - 0.25 * 2 = 0.5.
  return t < 0.5f ? 1.0f : 1 - (t - 0.5f) * 2;
}

int ScorePopups::liveCount() const {
  int n = 0;
  for (const Popup& p : pool_) n += p.live;
  return n;
}

void ScorePopups::onUpdate() {
  const float dt = engine().time().deltaTime();
  for (Popup& p : pool_) {
    if (!p.live) continue;
    p.age += dt;
    if (p.age >= lifetime) p.live = false;
    p.hidden = p.live && behindWall(p);
  }
}

}  // namespace tw
