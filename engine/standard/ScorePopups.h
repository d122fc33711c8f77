#pragma once
// Score pop-ups in the world: "+N" texts that rise from where score was
// earned and fade out over `lifetime` seconds of game time. A fixed pool:
// showing one takes a free slot, or the oldest when every slot is in use,
// so showing pop-ups never allocates. The interface drawing puts the live
// ones over the scene, `textHeight` of the screen's height tall, but not
// those that a wall hides from the main camera (with `hideBehindWalls`; see
// wallBetween, on `wallLayers`).
#include <array>
#include <string_view>

#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/scene/Component.h"

namespace tw {

class ScorePopups : public Component {
 public:
  static constexpr int kCapacity = 16;

  float lifetime = 1.2f;
  float riseSpeed = 1.2f;    // world units per second
  float startHeight = 2.6f;  // above the point the score was earned at
  float textHeight = 0.05f;
  Color color{1, 0.85f, 0.2f, 1};
  bool hideBehindWalls = true;
  int wallLayers = 1;  // the default layer

  struct Popup {
    Vec3 at{};
    float age = 0;
    bool live = false;
    bool hidden = false;  // behind a wall, as seen at the last update
    char chars[16] = {};
    uint8_t length = 0;
    std::string_view text() const { return {chars, length}; }
  };

  // A pop-up of `amount` ("+100", or "-20" for a loss) rising from `at`.
  void show(Vec3 at, int amount);
  // Where a pop-up is now, and how opaque (1 at first, 0 at the end).
  Vec3 positionOf(const Popup& p) const;
  float alphaOf(const Popup& p) const;
  const std::array<Popup, kCapacity>& popups() const { return pool_; }
  int liveCount() const;

  // The pool of the scene in play: the one enabled last, or null.
  static ScorePopups* current();

  void onEnable() override;
  void onDisable() override;
  void onUpdate() override;

  TW_REFLECT(ScorePopups, Component) {
    TW_FIELD(lifetime);
    TW_FIELD(riseSpeed);
    TW_FIELD(startHeight);
    TW_FIELD(textHeight);
    TW_FIELD(color);
    TW_FIELD(hideBehindWalls);
    TW_FIELD(wallLayers);
  }

 private:
  bool behindWall(const Popup& p);
  std::array<Popup, kCapacity> pool_{};
};

}  // namespace tw
