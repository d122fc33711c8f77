#pragma once
// What the window lays over the game beyond the scene's canvases: the
// minimap in a corner (from the map view model, over a top-down picture of
// the level painted once per map), and the crosshair while the player aims
// with a locked cursor; neither while a panel holds the game.
#include <vector>

#include "engine/core/Object.h"
#include "engine/render/RenderFrame.h"
#include "engine/render/UiBuilder.h"
#include "engine/standard/MapPainter.h"

namespace tw {
class Engine;
class Minimap;
}  // namespace tw

namespace tw::app {

class Hud {
 public:
  void draw(Engine& e, RenderFrame& f, UiBuilder& ui, uint64_t frame);

 private:
  void minimap(Engine& e, Minimap& m, RenderFrame& f, UiBuilder& ui);
  std::vector<Ref<Minimap>> maps_;
  // The level's picture, painted for the map it was painted for.
  Ref<Minimap> paintedFor_;
  MapPicture picture_;
  void closeBatch(RenderFrame& f);
  uint32_t batchStart_ = 0;
};

}  // namespace tw::app
