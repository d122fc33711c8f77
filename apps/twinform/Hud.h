#pragma once
// What the window lays over the game beyond the scene's canvases: the
// minimap in a corner (from the map view model), and the crosshair while the
// player aims with a locked cursor; neither while a panel holds the game.
#include <vector>

#include "engine/render/RenderFrame.h"
#include "engine/render/UiBuilder.h"
#include "engine/scene/Object.h"

namespace tw {
class Engine;
class Minimap;
}  // namespace tw

namespace tw::app {

class Hud {
 public:
  void draw(Engine& e, RenderFrame& f, UiBuilder& ui, uint64_t frame);

 private:
  void minimap(const Minimap& m, RenderFrame& f, UiBuilder& ui);
  std::vector<Ref<Minimap>> maps_;
};

}  // namespace tw::app
