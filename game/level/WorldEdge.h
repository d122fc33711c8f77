#pragma once
// The edge of the playable area, taken from the extent of the ground's box
// shape on its own object: walls the player cannot pass in any form (up to a
// ceiling over the ground, which the flying forms cannot pass either), with a
// coloured band along the ground's edge that the map picture shows. A player
// that still ends up outside or far below the ground (a teleport, a blast's
// push) is put back at the nearest spawn point, with one log line; the
// mission goes on.
#include "engine/physics/Rigidbody.h"
#include "engine/scene/Component.h"
#include "engine/scene/Transform.h"

namespace tw::game {

template <class V>
class WorldEdgeT : public Component {
 public:
  Ref<Transform> player;
  Ref<Transform> spawnPoints;
  float ceiling = 120;   // height of the walls and the ceiling over the ground's top
  float fallDepth = 30;  // how far below the ground's top counts as lost
  float wallThickness = 10;
  float markHeight = 2.5f;  // the band shown along the edge

  void onCreate() override;
  void onFixedStep() override;

  // The playable area (world x and z, the ground's top); valid once created.
  Vec3 areaMin() const { return min_; }
  Vec3 areaMax() const { return max_; }
  bool inside(Vec3 p) const;
  // Puts the player back at the nearest spawn point when it is outside.
  void keepInside();

  TW_REFLECT(WorldEdgeT, Component) {
    TW_FIELD(player);
    TW_FIELD(spawnPoints);
    TW_FIELD(ceiling);
    TW_FIELD(fallDepth);
    TW_FIELD(wallThickness);
    TW_FIELD(markHeight);
    TW_OP(keepInside);
  }

 private:
  void wall(const char* name, Vec3 centre, Vec3 size, bool marked);
  Vec3 min_{}, max_{};  // x, z bounds; y of min_ is the ground's top
  bool ready_ = false;
};

}  // namespace tw::game
