#pragma once
// The CPU side of drawing the interface: every screen-space root canvas in
// sorting order, its elements depth first (later siblings over earlier ones:
// the order UiEvents::pick hits them in), as triangles in screen pixels.
// Images draw their colour (with fill amounts: horizontal, vertical and
// radial), texts their glyphs from the font atlas, and the element a button
// or slider tints looks pressed while held and faded while not interactable.
#include <string_view>
#include <vector>

#include "engine/math/Color.h"
#include "engine/render/Camera.h"
#include "engine/render/FontAtlas.h"
#include "engine/render/RenderFrame.h"
#include "engine/render/Texture.h"

namespace tw {

class GameObject;
class Graphic;
class Image;
class RectTransform;
class Slider;
class Text;

class UiBuilder {
 public:
  explicit UiBuilder(FontAtlas& font) : font_(font) {}

  // Adds the interface to the frame's UI triangles and batches: world-space
  // canvases first (seen through `camera`, far ones first; none without a
  // camera), the score pop-ups in the world, then the screen-space ones.
  void build(RenderFrame& frame, const Camera* camera = nullptr);

  // Pieces, also for other overlays (help, crosshair).
  void rect(RenderFrame& f, Vec2 min, Vec2 max, Color c);
  void triangle(RenderFrame& f, Vec2 a, Vec2 b, Vec2 c, Color col);
  // Text inside [min, max] at `pixelSize`, laid out as `alignment` (a
  // TextAnchor) says, wrapped at the box's width.
  void text(RenderFrame& f, std::string_view text, Vec2 min, Vec2 max, int pixelSize, bool bold,
            int alignment, float lineSpacing, Color c);

  // A polygon of the image's fill (fractions of its rectangle, 0..1), as a
  // fan of triangles: exposed for the tests of the fill shapes.
  static void fillTriangles(const Image& image, std::vector<Vec2>& out);

 private:
  void element(RenderFrame& f, GameObject& o, float alpha);
  void graphic(RenderFrame& f, Graphic& g, float alpha);
  // The live score pop-ups, seen through the camera.
  void popups(RenderFrame& f, const Camera& camera);
  // A slider with no fill graphic of its own: a bar of its value.
  void plainSlider(RenderFrame& f, const Slider& s);
  // The element's corners in screen pixels: as they are on a screen-space
  // canvas, through the camera on a world-space one (false when behind it).
  bool cornersOf(const RectTransform& rt, Vec3 out[4]) const;
  void quadAt(RenderFrame& f, const Vec3 corners[4], Vec2 a, Vec2 b, Vec2 c, Color col);
  void push(RenderFrame& f, Vec2 p, Vec2 uv, Color c);
  // Starts a run of triangles with this texture (null: the font atlas),
  // closing the run before when the texture changes.
  void useTexture(RenderFrame& f, const std::shared_ptr<const Texture>& t);
  void closeRun(RenderFrame& f);

  FontAtlas& font_;
  const Camera* camera_ = nullptr;  // while a world-space canvas is drawn
  std::shared_ptr<const Texture> runTexture_;
  uint32_t runStart_ = 0;
  std::vector<Vec2> fill_;
  std::vector<uint32_t> lineStarts_;
};

}  // namespace tw
