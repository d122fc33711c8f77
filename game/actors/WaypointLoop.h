#pragma once
// A closed loop of points: the children of a path object, in child order.
// Shared by the hostile shark and the civilians.
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace tw::game {

// Fills `points` with the children of `path`. False, with one log line, when
// the loop cannot be walked from `start` (no path, no children, or a start
// outside the loop): the walker then stays where it is.
inline bool takeLoop(const Ref<Transform>& path, int start, std::vector<Ref<Transform>>& points,
                     const GameObject& walker) {
  points.clear();
  if (Transform* p = path.get()) {
    points.reserve(p->children().size());
    for (Transform* c : p->children()) points.emplace_back(c);
  }
  if (points.empty() || start < 0 || start >= static_cast<int>(points.size())) {
    Log::error(walker.path() + ": path has " + std::to_string(points.size()) +
               " points and the walk starts at " + std::to_string(start) +
               "; it stays where it is");
    points.clear();
    return false;
  }
  return true;
}

inline int nextInLoop(int counter, size_t count) {
  return counter + 1 >= static_cast<int>(count) ? 0 : counter + 1;
}

}  // namespace tw::game
