#pragma once
// Hands the pointer events of its element on to components elsewhere, as
// wired in the scene: a touch area that turns a camera rig, say.
//
//   { "type": "EventTrigger", "fields": { "drag": [
//       { "target": { "ref": "rig" }, "component": "QEN_TouchAim" } ] } }
//
// An entry without an operation passes the event itself to the named
// component, which must implement the event's handler interface (DragHandler
// for the drag lists); an entry with an operation calls it by name instead.
#include <vector>

#include "engine/scene/Component.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/UiEvent.h"

namespace tw {

class EventTrigger : public Component,
                     public PointerDownHandler,
                     public PointerUpHandler,
                     public PointerClickHandler,
                     public DragHandler {
 public:
  std::vector<PersistentCall> pointerDown;
  std::vector<PersistentCall> pointerUp;
  std::vector<PersistentCall> pointerClick;
  std::vector<PersistentCall> beginDrag;
  std::vector<PersistentCall> drag;
  std::vector<PersistentCall> endDrag;

  void onPointerDown(PointerEvent& e) override;
  void onPointerUp(PointerEvent& e) override;
  void onPointerClick(PointerEvent& e) override;
  void onBeginDrag(PointerEvent& e) override;
  void onDrag(PointerEvent& e) override;
  void onEndDrag(PointerEvent& e) override;

  TW_REFLECT(EventTrigger, Component) {
    TW_FIELD(pointerDown);
    TW_FIELD(pointerUp);
    TW_FIELD(pointerClick);
    TW_FIELD(beginDrag);
    TW_FIELD(drag);
    TW_FIELD(endDrag);
  }

 private:
  template <class H, class F>
  void forward(const std::vector<PersistentCall>& calls, const char* handler, F&& deliver);
};

}  // namespace tw
