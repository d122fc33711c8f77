#include "engine/ui/UiEventSystem.h"

#include <algorithm>

#include "engine/scene/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"

namespace tw {
namespace {

template <class H>
GameObject* handlerObject(GameObject& target) {
  if (!target.activeInHierarchy()) return nullptr;
  for (Transform* t = &target.transform(); t; t = t->parent()) {
    GameObject& o = t->gameObject();
    for (auto& c : o.components())
      if (c->isActiveAndEnabled() && dynamic_cast<H*>(c.get())) return &o;
  }
  return nullptr;
}

template <class H, class F>
GameObject* deliver(GameObject& target, F&& call) {
  GameObject* o = handlerObject<H>(target);
  if (!o) return nullptr;
  // By index: a handler may add components.
  for (size_t i = 0; i < o->components().size(); ++i) {
    Component* c = o->components()[i].get();
    if (!c->isActiveAndEnabled()) continue;
    if (auto* h = dynamic_cast<H*>(c)) call(*h);
  }
  return o;
}

void pickIn(GameObject& o, Vec2 p, GameObject*& hit) {
  if (!o.activeInHierarchy()) return;
  for (auto& c : o.components()) {
    auto* g = dynamic_cast<Graphic*>(c.get());
    if (!g || !g->raycastTarget || !g->isActiveAndEnabled()) continue;
    if (g->hitTest(p)) {
      hit = &o;
      break;
    }
  }
  for (Transform* child : o.transform().children()) pickIn(child->gameObject(), p, hit);
}

}  // namespace

GameObject* UiEvents::pointerDown(GameObject& target, PointerEvent& e) {
  return deliver<PointerDownHandler>(target, [&](PointerDownHandler& h) { h.onPointerDown(e); });
}

GameObject* UiEvents::pointerUp(GameObject& target, PointerEvent& e) {
  return deliver<PointerUpHandler>(target, [&](PointerUpHandler& h) { h.onPointerUp(e); });
}

GameObject* UiEvents::pointerClick(GameObject& target, PointerEvent& e) {
  return deliver<PointerClickHandler>(target, [&](PointerClickHandler& h) { h.onPointerClick(e); });
}

GameObject* UiEvents::beginDrag(GameObject& target, PointerEvent& e) {
  return deliver<DragHandler>(target, [&](DragHandler& h) { h.onBeginDrag(e); });
}

GameObject* UiEvents::drag(GameObject& target, PointerEvent& e) {
  return deliver<DragHandler>(target, [&](DragHandler& h) { h.onDrag(e); });
}

GameObject* UiEvents::endDrag(GameObject& target, PointerEvent& e) {
  return deliver<DragHandler>(target, [&](DragHandler& h) { h.onEndDrag(e); });
}

GameObject* UiEvents::downHandler(GameObject& target) {
  return handlerObject<PointerDownHandler>(target);
}
GameObject* UiEvents::upHandler(GameObject& target) {
  return handlerObject<PointerUpHandler>(target);
}
GameObject* UiEvents::clickHandler(GameObject& target) {
  return handlerObject<PointerClickHandler>(target);
}
GameObject* UiEvents::dragHandler(GameObject& target) {
  return handlerObject<DragHandler>(target);
}

Vec2 UiEvents::centreOf(const GameObject& object) {
  if (auto* rt = object.getComponent<RectTransform>()) {
    Vec3 c = rt->worldPointAt({0.5f, 0.5f});
    return {c.x, c.y};
  }
  Vec3 p = object.transform().position();
  return {p.x, p.y};
}

bool UiEvents::tap(GameObject& target) {
  return tap(target, centreOf(target));
}

bool UiEvents::tap(GameObject& target, Vec2 at) {
  Ref<GameObject> keep(&target);
  PointerEvent e;
  e.position = at;
  e.pressPosition = at;
  GameObject* down = pointerDown(target, e);
  e.pointerPress = down;
  // A down handler may have hidden or destroyed the target.
  GameObject* t = keep.get();
  GameObject* up = down ? pointerUp(*down, e) : (t ? pointerUp(*t, e) : nullptr);
  t = keep.get();
  GameObject* click = t ? pointerClick(*t, e) : nullptr;
  return down || up || click;
}

bool UiEvents::drag(GameObject& target, Vec2 delta, int steps) {
  return drag(target, centreOf(target), delta, steps);
}

bool UiEvents::drag(GameObject& target, Vec2 from, Vec2 delta, int steps) {
  steps = std::max(steps, 1);
  Ref<GameObject> keep(&target);
  PointerEvent e;
  e.position = from;
  e.pressPosition = from;
  Ref<GameObject> down = pointerDown(target, e);
  e.pointerPress = down;
  GameObject* t = keep.get();
  Ref<GameObject> dragger = t ? dragHandler(*t) : nullptr;
  const bool took = dragger.get() != nullptr;
  e.pointerDrag = dragger;
  if (took) {
    e.dragging = true;
    beginDrag(*dragger, e);
    for (int i = 1; i <= steps && dragger; ++i) {
      // Positions are exact fractions of the way, so the deltas add up.
      Vec2 next = from + delta * (static_cast<float>(i) / static_cast<float>(steps));
      e.delta = next - e.position;
      e.position = next;
      drag(*dragger, e);
    }
    e.delta = {};
    if (dragger) endDrag(*dragger, e);
    e.dragging = false;
  }
  if (GameObject* d = down.get()) pointerUp(*d, e);
  return took;
}

GameObject* UiEvents::pick(Vec2 p) {
  if (!Engine::exists()) return nullptr;
  std::vector<Component*> all = Engine::current().findAll(typeOf<Canvas>());
  std::vector<Canvas*> roots;
  for (Component* c : all) {
    auto* canvas = static_cast<Canvas*>(c);
    if (canvas->isActiveAndEnabled() && canvas->isScreenSpace() && canvas->isRootCanvas())
      roots.push_back(canvas);
  }
  std::stable_sort(roots.begin(), roots.end(),
                   [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  GameObject* hit = nullptr;
  for (Canvas* c : roots) pickIn(c->gameObject(), p, hit);
  return hit;
}

// ---- device pointers ---------------------------------------------------------

bool UiEventSystem::isPointerDown(int id) const {
  return id >= 0 && id < kMaxPointers && pointers_[static_cast<size_t>(id)].down;
}

void UiEventSystem::pointerDown(int id, Vec2 position) {
  if (id < 0 || id >= kMaxPointers) return;
  Pointer& p = pointers_[static_cast<size_t>(id)];
  if (p.down) pointerUp(id, p.event.position);
  p = Pointer{};
  p.down = true;
  PointerEvent& e = p.event;
  e.pointerId = id;
  e.position = position;
  e.pressPosition = position;
  Ref<GameObject> hit = UiEvents::pick(position);
  if (!hit) return;
  GameObject* press = UiEvents::pointerDown(*hit, e);
  p.clickTarget = UiEvents::clickHandler(*hit);
  e.pointerPress = press ? press : p.clickTarget.get();
  e.pointerDrag = UiEvents::dragHandler(*hit);
}

void UiEventSystem::pointerMove(int id, Vec2 position) {
  if (!isPointerDown(id)) return;
  Pointer& p = pointers_[static_cast<size_t>(id)];
  PointerEvent& e = p.event;
  e.delta = position - e.position;
  e.position = position;
  GameObject* d = e.pointerDrag.get();
  if (!d) return;
  if (!e.dragging) {
    if ((position - e.pressPosition).length() < dragThreshold) return;
    e.dragging = true;
    UiEvents::beginDrag(*d, e);
  }
  if ((d = e.pointerDrag.get())) UiEvents::drag(*d, e);
}

void UiEventSystem::pointerUp(int id, Vec2 position) {
  if (!isPointerDown(id)) return;
  Pointer& p = pointers_[static_cast<size_t>(id)];
  PointerEvent& e = p.event;
  p.down = false;
  e.delta = position - e.position;
  e.position = position;
  if (GameObject* press = e.pointerPress.get()) UiEvents::pointerUp(*press, e);
  GameObject* clickTarget = p.clickTarget.get();
  if (clickTarget && (!e.dragging || e.pointerDrag.get() == clickTarget)) {
    GameObject* hit = UiEvents::pick(position);
    if (hit && UiEvents::clickHandler(*hit) == clickTarget) UiEvents::pointerClick(*clickTarget, e);
  }
  if (e.dragging) {
    if (GameObject* d = e.pointerDrag.get()) UiEvents::endDrag(*d, e);
  }
  p = Pointer{};
}

void UiEventSystem::cancelAll() {
  for (int i = 0; i < kMaxPointers; ++i)
    if (pointers_[static_cast<size_t>(i)].down)
      pointerUp(i, pointers_[static_cast<size_t>(i)].event.position);
}

}  // namespace tw
