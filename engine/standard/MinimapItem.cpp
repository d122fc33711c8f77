/*
 * Keeps one list of enabled items, shared by all maps, which the enable and disable callbacks
 * maintain.
 */
#include "engine/standard/MinimapItem.h"

#include <algorithm>

namespace tw {

namespace {
std::vector<MinimapItem*>& liveItems() {
  static std::vector<MinimapItem*> items;
  return items;
}
}  // namespace

const std::vector<MinimapItem*>& MinimapItem::all() {
  return liveItems();
}

void MinimapItem::onEnable() {
  auto& items = liveItems();
  // The search keeps an item from being listed twice, which would draw its icon twice.
  if (std::find(items.begin(), items.end(), this) == items.end()) items.push_back(this);
}

void MinimapItem::onDisable() {
  auto& items = liveItems();
  items.erase(std::remove(items.begin(), items.end(), this), items.end());
}

}  // namespace tw
