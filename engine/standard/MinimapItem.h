#pragma once
// An object's icon on the minimap. Live items (enabled, on active objects)
// are listed for the map view.
#include <vector>

#include "engine/core/Asset.h"
#include "engine/scene/Component.h"

namespace tw {

class MinimapItem : public Component {
 public:
  AssetRef<Sprite> icon;
  float size = 1.0f;
  bool iconVisible = true;

  void HideIcon() { iconVisible = false; }
  void ShowIcon() { iconVisible = true; }

  static const std::vector<MinimapItem*>& all();

  void onEnable() override;
  void onDisable() override;

  TW_REFLECT(MinimapItem, Component) {
    TW_FIELD(icon);
    TW_FIELD(size);
    TW_FIELD(iconVisible);
    TW_OP(HideIcon);
    TW_OP(ShowIcon);
  }
};

}  // namespace tw
