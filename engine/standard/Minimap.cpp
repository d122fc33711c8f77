/*
 * Rebuilds the icon list from the live minimap items on each refresh, so the raw pointers in it
 * are meant to last only until the next one.
 */
#include "engine/standard/Minimap.h"

#include "engine/scene/GameObject.h"
#include "engine/standard/MinimapItem.h"

namespace tw {

void Minimap::onCreate() {
  icons_.reserve(256);
}

void Minimap::refresh() {
  icons_.clear();
  const Transform* p = player.get();
  if (!p || radius <= 0) return;
  const Vec3 centre = p->position();
  playerHeading_ = p->eulerAngles().y;
  for (MinimapItem* item : MinimapItem::all()) {
    if (!item->iconVisible || !item->isActiveAndEnabled() || item->gameObject().destroyMarked())
      continue;
    const Transform& t = item->transform();
    if (&t == p) continue;
    Vec3 d = t.position() - centre;
    // At radius 80, an offset of 40 east and 20 south becomes (0.5, -0.25).
    Vec2 m{d.x / radius, d.z / radius};
    if (m.sqrLength() > 1) continue;
    icons_.push_back({m, t.eulerAngles().y, item->size, item->icon.get(), &item->gameObject()});
  }
}

}  // namespace tw
