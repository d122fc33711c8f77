#include "apps/twinform/Hud.h"

#include <algorithm>
#include <cmath>

#include "engine/input/Input.h"
#include "engine/math/Mathf.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/standard/Minimap.h"
#include "engine/ui/RectTransform.h"

namespace tw::app {
namespace {

Color iconColor(const GameObject* o) {
  if (!o) return Color::white();
  const std::string& t = o->tag();
  if (t == "Enemy") return {0.95f, 0.2f, 0.15f, 1};
  if (t == "AIDragon") return {0.75f, 0.3f, 0.95f, 1};
  if (t == "EvilShark") return {0.2f, 0.6f, 1, 1};
  if (t == "car" || t == "TrafficCar" || t == "Traffic") return {0.8f, 0.8f, 0.85f, 1};
  if (t == "barrels") return {1, 0.6f, 0.1f, 1};
  if (t == "civilian") return {0.3f, 0.9f, 0.4f, 1};
  return {1, 0.95f, 0.4f, 1};
}

}  // namespace

void Hud::minimap(Engine& e, Minimap& m, RenderFrame& f, UiBuilder& ui) {
  const float w = static_cast<float>(f.width), h = static_cast<float>(f.height);
  Vec2 mn, mx;
  if (auto* rt = m.gameObject().getComponent<RectTransform>()) {
    Vec3 c[4];
    rt->worldCorners(c);
    mn = {std::min(c[0].x, c[2].x), std::min(c[0].y, c[2].y)};
    mx = {std::max(c[0].x, c[2].x), std::max(c[0].y, c[2].y)};
  } else {
    float side = std::min(w, h) * 0.28f, margin = std::min(w, h) * 0.02f;
    mn = {w - side - margin, h - side - margin};
    mx = {w - margin, h - margin};
  }
  if (mx.x - mn.x < 8 || mx.y - mn.y < 8) return;
  const Vec2 centre = (mn + mx) * 0.5f, half = (mx - mn) * 0.5f;
  ui.rect(f, mn - Vec2{2, 2}, mx + Vec2{2, 2}, {1, 1, 1, 0.5f});
  ui.rect(f, mn, mx, {0.08f, 0.12f, 0.1f, 0.7f});
  const Transform* player = m.player.get();
  if (paintedFor_.get() != &m) {
    // Once per map: the level's still surfaces are where they will stay.
    paintedFor_ = &m;
    picture_ = paintMap(e);
  }
  if (picture_.texture && player && m.radius > 0) {
    // The picture under the map's square, north up, the player in the middle.
    closeBatch(f);
    const uint32_t first = static_cast<uint32_t>(f.ui.size());
    const Vec3 p = player->position();
    const Vec2 uvMin = picture_.uvOf({p.x - m.radius, p.z - m.radius});
    const Vec2 uvMax = picture_.uvOf({p.x + m.radius, p.z + m.radius});
    const Color c{1, 1, 1, 0.85f};
    const UiVertex q[4] = {{mn, uvMin, c},
                           {{mn.x, mx.y}, {uvMin.x, uvMax.y}, c},
                           {mx, uvMax, c},
                           {{mx.x, mn.y}, {uvMax.x, uvMin.y}, c}};
    for (int i : {0, 1, 2, 0, 2, 3}) f.ui.push_back(q[i]);
    f.uiBatches.push_back({picture_.texture, false, first, 6});
    batchStart_ = static_cast<uint32_t>(f.ui.size());
  }
  const float unit = std::min(half.x, half.y);
  for (const MapIcon& icon : m.icons()) {
    if (std::fabs(icon.position.x) > 1 || std::fabs(icon.position.y) > 1) continue;
    Vec2 p{centre.x + icon.position.x * half.x, centre.y + icon.position.y * half.y};
    float s = mathf::clamp(unit * 0.035f * icon.size, 2.0f, unit * 0.2f);
    ui.rect(f, p - Vec2{s, s}, p + Vec2{s, s}, iconColor(icon.object));
  }
  // The player: an arrow along its heading (0 north, 90 east).
  float a = m.playerHeading() * mathf::kDeg2Rad;
  Vec2 fwd{std::sin(a), std::cos(a)}, side{fwd.y, -fwd.x};
  float s = unit * 0.09f;
  ui.triangle(f, centre + fwd * s, centre - fwd * (s * 0.6f) + side * (s * 0.6f),
              centre - fwd * (s * 0.6f) - side * (s * 0.6f), {1, 1, 1, 1});
}

void Hud::draw(Engine& e, RenderFrame& f, UiBuilder& ui, uint64_t frame) {
  // The maps are looked up a few times a second, not in every frame.
  if (frame % 30 == 0) {
    maps_.clear();
    for (Component* c : e.findAll(typeOf<Minimap>())) maps_.push_back(static_cast<Minimap*>(c));
  }
  // The overlays belong to play: a panel that holds the game (paused, an
  // offer, the win or loss panel: the time scale below 1) shows without them.
  if (e.time().timeScale() < 1) return;
  batchStart_ = static_cast<uint32_t>(f.ui.size());
  for (const Ref<Minimap>& r : maps_)
    if (Minimap* m = r.get(); m && m->isActiveAndEnabled()) minimap(e, *m, f, ui);
  if (e.input().cursorLocked()) {
    const Vec2 c{static_cast<float>(f.width) * 0.5f, static_cast<float>(f.height) * 0.5f};
    const float len = std::max(8.0f, static_cast<float>(f.height) * 0.018f), gap = len * 0.45f;
    for (const Color& col : {Color{0, 0, 0, 0.6f}, Color{1, 1, 1, 0.95f}}) {
      float t = col.r > 0.5f ? 1.0f : 2.0f;  // an outline under the white
      ui.rect(f, {c.x - gap - len - t + 1, c.y - t}, {c.x - gap + t - 1, c.y + t}, col);
      ui.rect(f, {c.x + gap - t + 1, c.y - t}, {c.x + gap + len + t - 1, c.y + t}, col);
      ui.rect(f, {c.x - t, c.y - gap - len - t + 1}, {c.x + t, c.y - gap + t - 1}, col);
      ui.rect(f, {c.x - t, c.y + gap - t + 1}, {c.x + t, c.y + gap + len + t - 1}, col);
    }
  }
  closeBatch(f);
}

// The triangles since the last batch, drawn with the font atlas (plain
// colours and the arrow).
void Hud::closeBatch(RenderFrame& f) {
  const uint32_t end = static_cast<uint32_t>(f.ui.size());
  if (end > batchStart_) f.uiBatches.push_back({nullptr, true, batchStart_, end - batchStart_});
  batchStart_ = end;
}

}  // namespace tw::app
