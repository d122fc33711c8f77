#include "engine/replay/ReplayPlayback.h"

#include "engine/core/Screen.h"
#include "engine/input/Input.h"
#include "engine/platform/AdService.h"
#include "engine/platform/HostLayer.h"
#include "engine/replay/BuildId.h"
#include "engine/replay/StateHash.h"
#include "engine/runtime/Engine.h"
#include "engine/ui/UiEventSystem.h"

namespace tw {

bool applyReplayEvent(Engine& engine, const ReplayEvent& e) {
  using K = ReplayEvent::Kind;
  InputLayer& layer =
      e.layer == InputLayerKind::Touch ? engine.input().touch() : engine.input().virtualInput();
  switch (e.kind) {
    case K::Command:
      return false;
    case K::Press:
      layer.press(e.text);
      return true;
    case K::Release:
      layer.release(e.text);
      return true;
    case K::Axis:
      layer.setAxis(e.text, e.value);
      return true;
    case K::PointerDown:
      engine.system<UiEventSystem>().pointerDown(e.pointer, e.position);
      return true;
    case K::PointerMove:
      engine.system<UiEventSystem>().pointerMove(e.pointer, e.position);
      return true;
    case K::PointerUp:
      engine.system<UiEventSystem>().pointerUp(e.pointer, e.position);
      return true;
    case K::PointersCancelled:
      engine.system<UiEventSystem>().cancelAll();
      return true;
    case K::Host:
      HostLayer::deliver(e.object, e.operation, e.text);
      return true;
    case K::Ad:
      AdService::instance().runCompleted();
      return true;
    case K::Screen:
      Screen::setSize(static_cast<int>(e.position.x), static_cast<int>(e.position.y));
      Screen::setDpi(e.value);
      return true;
  }
  return false;
}

std::string replayMismatch(const ReplayFile& file, uint64_t frame, uint64_t recorded,
                           uint64_t now) {
  std::string who = file.build == buildId() ? "recorded by this same build " + file.build
                                            : "recorded by build " + file.build +
                                                  ", this is build " + std::string(buildId());
  return "no longer matches (format version " + std::to_string(file.version) + ", " + who +
         "): the state first differs after frame " + std::to_string(frame) + " (recorded " +
         stateHashText(recorded) + ", now " + stateHashText(now) + ")";
}

}  // namespace tw
