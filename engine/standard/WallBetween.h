#pragma once
// Whether a wall stands between two points, for what is drawn over the world
// (floating bars, score pop-ups): a solid, still collider on `layers`.
// Bodies, animated figures and triggers in the way are looked through, and
// so are the shapes on, under or above `target` (what the drawing hangs
// over; null: none).
#include <cstdint>

#include "engine/math/Vector.h"

namespace tw {

class Engine;
class Transform;

bool wallBetween(Engine& e, Vec3 from, Vec3 to, uint32_t layers, const Transform* target);

}  // namespace tw
