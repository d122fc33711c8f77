/*
 * Stacks children with a running y that starts at minus paddingTop and falls by each placed
 * child's height plus spacing.
 */
#include "engine/ui/VerticalLayoutGroup.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/ui/RectTransform.h"

namespace tw {

void VerticalLayoutGroup::onLateUpdate() {
  arrange();
}

void VerticalLayoutGroup::arrange() {
  Transform& t = transform();
  float y = -paddingTop;
  for (int i = 0; i < t.childCount(); ++i) {
    GameObject& child = t.child(i)->gameObject();
    // Skipped children leave y alone, so they take up no gap.
    if (!child.activeSelf()) continue;
    auto* rt = child.getComponent<RectTransform>();
    if (!rt) continue;
    const Vec2 now = rt->anchoredPosition();
    if (now.y != y) rt->setAnchoredPosition({now.x, y});
    // With paddingTop 10, spacing 8 and rows 30 high, the first row sits at -10 and the second at
    // -48.
    y -= rt->sizeDelta().y + spacing;
  }
}

}  // namespace tw
