#pragma once
// Calls operations when its scene starts, as wired in the scene: what a
// screen does by itself, before any button is pressed.
#include <vector>

#include "engine/scene/Component.h"
#include "engine/ui/UiEvent.h"

namespace tw::game {

class StartCalls : public Component {
 public:
  std::vector<PersistentCall> calls;
  void onStart() override;
  TW_REFLECT(StartCalls, Component) { TW_FIELD(calls); }
};

}  // namespace tw::game
