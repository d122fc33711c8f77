/*
 * Turns each pointer event into a walk over the list of calls wired for it. The six handlers
 * differ only in the list, the interface and the method they give forward(), which finds the
 * receivers and logs bad entries. The event is passed on by reference, so a receiver sees changes
 * made by those before it in the list.
 */
#include "engine/ui/EventTrigger.h"

#include "engine/scene/GameObject.h"

namespace tw {

template <class H, class F>
void EventTrigger::forward(const std::vector<PersistentCall>& calls, const char* handler,
                           F&& deliver) {
  for (size_t i = 0; i < calls.size(); ++i) {
    const PersistentCall& call = calls[i];
    if (!call.operation.empty()) {
      call.invoke(this, nullptr);
      continue;
    }
    // A bad entry is logged and skipped, so later ones still run. This check comes first because
    // the message further down reads the target's path.
    if (!call.target) {
      Log::error("missing reference: " + describeOwner(this) + " passes pointer events to " +
                 call.component + " on a destroyed object");
      continue;
    }
    Component* c = call.targetComponent();
    // Handler interfaces don't derive from Component, hence the dynamic cast; a null component
    // stays null and is reported as missing.
    auto* h = dynamic_cast<H*>(c);
    if (!h) {
      Log::error(describeOwner(this) + ": " + call.component + " on " + call.target->path() +
                 (c ? " is not a " : " is missing, no ") + handler);
      continue;
    }
    deliver(*h);
  }
}

void EventTrigger::onPointerDown(PointerEvent& e) {
  forward<PointerDownHandler>(pointerDown, "PointerDownHandler",
                              [&](PointerDownHandler& h) { h.onPointerDown(e); });
}

void EventTrigger::onPointerUp(PointerEvent& e) {
  forward<PointerUpHandler>(pointerUp, "PointerUpHandler",
                            [&](PointerUpHandler& h) { h.onPointerUp(e); });
}

void EventTrigger::onPointerClick(PointerEvent& e) {
  forward<PointerClickHandler>(pointerClick, "PointerClickHandler",
                               [&](PointerClickHandler& h) { h.onPointerClick(e); });
}

void EventTrigger::onBeginDrag(PointerEvent& e) {
  forward<DragHandler>(beginDrag, "DragHandler", [&](DragHandler& h) { h.onBeginDrag(e); });
}

void EventTrigger::onDrag(PointerEvent& e) {
  forward<DragHandler>(drag, "DragHandler", [&](DragHandler& h) { h.onDrag(e); });
}

void EventTrigger::onEndDrag(PointerEvent& e) {
  forward<DragHandler>(endDrag, "DragHandler", [&](DragHandler& h) { h.onEndDrag(e); });
}

}  // namespace tw
