#pragma once
// A top-down picture of what stays put in a scene, for the map in a corner
// of the screen: the ground, the roads, the buildings and the water as seen
// from straight above, north (+z) up and east (+x) right, each surface in its
// material's colour (times its texture's mean colour), shaded by how much it
// faces up, higher surfaces over lower ones.
//
// Left out: inactive objects, and everything on or under an object that
// moves or has a map icon of its own (a rigidbody, an animated figure, a
// walking character, traffic, a navigation agent, a map item), effects
// (particle systems, additive materials) and canvases. What is not covered
// stays clear, and so does the picture's outer ring of pixels, so that a
// window reaching past the picture's edge shows what lies under the map.
#include <memory>

#include "engine/math/Vector.h"
#include "engine/render/Texture.h"

namespace tw {

class Engine;

struct MapPicture {
  std::shared_ptr<const Texture> texture;  // null: nothing to show
  Vec2 min{}, max{};                       // world x, z under the picture's edges
  float metresPerPixel = 0;

  // Texture coordinates (u east, v from the top, that is from the north) of
  // the world point (x, z).
  Vec2 uvOf(Vec2 xz) const {
    return {(xz.x - min.x) / (max.x - min.x), (max.y - xz.y) / (max.y - min.y)};
  }
};

// The picture's longer side is at most `maxSide` pixels, and a pixel is at
// least `finestMetres` wide.
MapPicture paintMap(Engine& e, int maxSide = 1024, float finestMetres = 0.25f);

}  // namespace tw
