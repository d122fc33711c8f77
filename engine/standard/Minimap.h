#pragma once
// The map view model: where the visible map icons lie around the player,
// north up, in map coordinates (−1 to 1 across the map's radius), with their
// headings. The playable app draws it; refreshed after every frame.
#include <vector>

#include "engine/core/Asset.h"
#include "engine/scene/Component.h"
#include "engine/scene/Transform.h"

namespace tw {

class MinimapItem;

struct MapIcon {
  Vec2 position;      // (x, z) offset from the player over `radius`
  float heading = 0;  // the item's yaw in degrees, 0 = north (+z)
  float size = 1;
  const Sprite* icon = nullptr;
  GameObject* object = nullptr;
};

class Minimap : public Component {
 public:
  Ref<Transform> player;
  float radius = 80;

  const std::vector<MapIcon>& icons() const { return icons_; }
  // The player's own heading, for the arrow in the middle of the map.
  float playerHeading() const { return playerHeading_; }
  void refresh();

  void onCreate() override;
  void onLateUpdate() override { refresh(); }

  TW_REFLECT(Minimap, Component) {
    TW_FIELD(player);
    TW_FIELD(radius);
    TW_OP(refresh);
  }

 private:
  std::vector<MapIcon> icons_;
  float playerHeading_ = 0;
};

}  // namespace tw
