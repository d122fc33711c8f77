/*
 * Flattens the canvases into one list of coloured triangles in screen pixels, cut into runs that
 * share a texture. A build walks the world-space canvases from far to near, then the score popups,
 * then the screen canvases by sorting order, so later triangles lie over earlier ones. Each
 * drawing method picks its texture before pushing vertices, because a change of texture closes the
 * run so far. Plain shapes use a solid spot of the font atlas, which lets them share a run with
 * text.
 */
#include "engine/render/UiBuilder.h"

#include <algorithm>
#include <cmath>

#include "engine/math/Mathf.h"
#include "engine/scene/GameObject.h"
#include "engine/standard/ScorePopups.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

namespace tw {
namespace {

constexpr float kPi = 3.14159265358979f;

// The point where a ray from c (inside or on the unit square) leaves it.
Vec2 boundary(Vec2 c, float angle) {
  Vec2 d{std::cos(angle), std::sin(angle)};
  // Takes the nearest side the ray heads for; an axis the ray barely moves along is skipped, which
  // avoids dividing by almost zero. From the centre at angle 0, t is 0.5 and the point is (1,
  // 0.5).
  float t = 1e9f;
  if (d.x > 1e-6f) t = std::min(t, (1 - c.x) / d.x);
  if (d.x < -1e-6f) t = std::min(t, -c.x / d.x);
  if (d.y > 1e-6f) t = std::min(t, (1 - c.y) / d.y);
  if (d.y < -1e-6f) t = std::min(t, -c.y / d.y);
  if (t > 1e8f) t = 0;
  return c + d * t;
}

// A fan around c from `start` through `sweep` radians (negative: clockwise),
// broken at the square's corners so that every edge is straight.
void fan(Vec2 c, float start, float sweep, std::vector<Vec2>& out) {
  if (std::fabs(sweep) < 1e-6f) return;
  // Six are used at most: the start, up to four corners and the end.
  float angles[8];
  int n = 0;
  angles[n++] = start;
  const Vec2 corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  float cornerAt[4];
  int nc = 0;
  for (Vec2 k : corners) {
    Vec2 d = k - c;
    // A centre that is itself a corner has no direction to that corner.
    if (d.sqrLength() < 1e-10f) continue;
    // How far along the sweep the corner lies.
    float a = std::atan2(d.y, d.x) - start;
    // Measured in the direction of the sweep and wrapped into one turn. From the centre, starting
    // at the bottom (-pi/2) and sweeping +pi, the right corners lie at pi/4 and 3pi/4 and are
    // kept; the left ones, at 5pi/4 and 7pi/4, fall outside. That gives three triangles.
    if (sweep < 0) a = -a;
    a = std::fmod(a, 2 * kPi);
    if (a < 0) a += 2 * kPi;
    // Corners at either end of the sweep are dropped, since they would add triangles with no area.
    if (a > 1e-5f && a < std::fabs(sweep) - 1e-5f) cornerAt[nc++] = a;
  }
  for (int i = 1; i < nc; ++i)  // at most four
    for (int j = i; j > 0 && cornerAt[j] < cornerAt[j - 1]; --j)
      std::swap(cornerAt[j], cornerAt[j - 1]);
  for (int i = 0; i < nc; ++i) angles[n++] = start + (sweep < 0 ? -cornerAt[i] : cornerAt[i]);
  angles[n++] = start + sweep;
  for (int i = 0; i + 1 < n; ++i) {
    out.push_back(c);
    out.push_back(boundary(c, angles[i]));
    out.push_back(boundary(c, angles[i + 1]));
  }
}

void box(float x0, float y0, float x1, float y1, std::vector<Vec2>& out) {
  out.insert(out.end(), {{x0, y0}, {x0, y1}, {x1, y1}, {x0, y0}, {x1, y1}, {x1, y0}});
}

// The component as a T, or null: by the component's registered type, which
// is cheaper than a dynamic_cast over every component of every element.
template <class T>
T* as(Component* c) {
  // The static_cast relies on the isA test before it. A null component, or one without a type,
  // takes the dynamic_cast, which gives null for null.
  const TypeInfo* t = c ? c->type() : nullptr;
  if (!t) return dynamic_cast<T*>(c);
  return t->isA(typeOf<T>()) ? static_cast<T*>(c) : nullptr;
}

// How a selectable shows the graphic it tints.
Color stateTint(const Graphic& g) {
  // Looks among the components of the graphic's own object, and the first selectable that applies
  // decides. One with a target tints that graphic; one without a target tints images but not text.
  GameObject& o = g.gameObject();
  for (auto& c : o.components()) {
    auto* s = as<Selectable>(c.get());
    if (!s) continue;
    Graphic* target = s->targetGraphic.get();
    if (target && target != &g) continue;
    if (!target && !as<Image>(const_cast<Graphic*>(&g))) continue;
    if (!s->interactable) return {0.78f, 0.78f, 0.78f, 0.5f};
    if (s->isPressed()) return {0.78f, 0.78f, 0.78f, 1};
    return Color::white();
  }
  return Color::white();
}

}  // namespace

// Works in the unit square, (0, 0) at the bottom left, leaving the caller to map it onto the real
// rectangle. An empty result means nothing to draw.
void UiBuilder::fillTriangles(const Image& image, std::vector<Vec2>& out) {
  out.clear();
  if (image.imageType != Image::Type::Filled) {
    box(0, 0, 1, 1, out);
    return;
  }
  const float f = image.fillAmount();
  if (f <= 0) return;
  // Masking keeps the origin within 0 to 3, so it can index the tables below.
  const int o = image.fillOrigin & 3;
  const bool cw = image.fillClockwise;
  switch (image.fillMethod) {
    case Image::FillMethod::Horizontal:
      // Origin 1 fills from the right: an amount of 0.25 covers x from 0.75 to 1.
      if (o == 1)
        box(1 - f, 0, 1, 1, out);
      else
        box(0, 0, f, 1, out);
      return;
    case Image::FillMethod::Vertical:
      if (o == 1)
        box(0, 1 - f, 1, 1, out);
      else
        box(0, 0, 1, f, out);
      return;
    case Image::FillMethod::Radial90: {
      // Around a corner: bottom left, top left, top right, bottom right.
      const Vec2 c[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
      // The angle where a clockwise fill begins. A counterclockwise one begins at the other end of
      // the quarter turn, hence the pi/2 taken off below. Bottom left, clockwise, at 0.5: from
      // pi/2 through -pi/4, the single triangle (0, 0), (0, 1), (1, 1).
      const float cwStart[4] = {kPi / 2, 0, -kPi / 2, kPi};
      float start = cw ? cwStart[o] : cwStart[o] - kPi / 2;
      fan(c[o], start, (cw ? -1 : 1) * f * kPi / 2, out);
      return;
    }
    case Image::FillMethod::Radial180: {
      // Around an edge's middle: bottom, left, top, right.
      const Vec2 c[4] = {{0.5f, 0}, {0, 0.5f}, {0.5f, 1}, {1, 0.5f}};
      // As for the quarter turn, but the two ends are pi apart: from the bottom edge, clockwise
      // runs from pi to 0 and counterclockwise from 0 to pi.
      const float cwStart[4] = {kPi, kPi / 2, 0, -kPi / 2};
      float start = cw ? cwStart[o] : cwStart[o] - kPi;
      fan(c[o], start, (cw ? -1 : 1) * f * kPi, out);
      return;
    }
    case Image::FillMethod::Radial360: {
      // From the bottom, right, top or left, around the centre.
      const float start[4] = {-kPi / 2, 0, kPi / 2, kPi};
      // A full turn is the plain rectangle, two triangles instead of a fan of five.
      if (f >= 1) {
        box(0, 0, 1, 1, out);
        return;
      }
      fan({0.5f, 0.5f}, start[o], (cw ? -1 : 1) * f * 2 * kPi, out);
      return;
    }
  }
}

// Turns the vertices pushed since the last close into a batch. A run without vertices adds none,
// so switching textures back and forth with nothing drawn costs no draw call. A run with no
// texture is marked as text, which makes it sample the atlas.
void UiBuilder::closeRun(RenderFrame& f) {
  const uint32_t end = static_cast<uint32_t>(f.ui.size());
  if (end > runStart_)
    f.uiBatches.push_back({runTexture_, !runTexture_, runStart_, end - runStart_});
  runStart_ = end;
}

// Must come before the pushes that need the texture: vertices already in the list go to the old
// run.
void UiBuilder::useTexture(RenderFrame& f, const std::shared_ptr<const Texture>& t) {
  if (t == runTexture_) return;
  closeRun(f);
  runTexture_ = t;
}

void UiBuilder::push(RenderFrame& f, Vec2 p, Vec2 uv, Color c) {
  f.ui.push_back({p, uv, c});
}

void UiBuilder::rect(RenderFrame& f, Vec2 a, Vec2 b, Color c) {
  const Vec2 uv{FontAtlas::kSolidU, FontAtlas::kSolidV};
  for (Vec2 p : {Vec2{a.x, a.y}, Vec2{a.x, b.y}, Vec2{b.x, b.y}, Vec2{a.x, a.y}, Vec2{b.x, b.y},
                 Vec2{b.x, a.y}})
    push(f, p, uv, c);
}

void UiBuilder::triangle(RenderFrame& f, Vec2 a, Vec2 b, Vec2 c, Color col) {
  const Vec2 uv{FontAtlas::kSolidU, FontAtlas::kSolidV};
  push(f, a, uv, col);
  push(f, b, uv, col);
  push(f, c, uv, col);
}

// Without a camera the world corners already are screen pixels. With one they are projected, and a
// single corner at or before the near plane rejects the whole element; `out` is then partly
// converted and must not be used.
bool UiBuilder::cornersOf(const RectTransform& rt, Vec3 out[4]) const {
  rt.worldCorners(out);
  if (!camera_) return true;
  for (int i = 0; i < 4; ++i) {
    Vec3 s = camera_->worldToScreenPoint(out[i]);
    if (s.z <= camera_->nearClipPlane) return false;
    out[i] = s;
  }
  return true;
}

void UiBuilder::plainSlider(RenderFrame& f, const Slider& s) {
  auto* rt = s.gameObject().getComponent<RectTransform>();
  Vec3 c[4];
  if (!rt || !cornersOf(*rt, c)) return;
  useTexture(f, nullptr);
  // Clamped so that the bar stays inside its background.
  float v = mathf::clamp(s.normalizedValue(), 0.0f, 1.0f);
  Vec2 o{c[0].x, c[0].y}, ex{c[3].x - o.x, c[3].y - o.y}, ey{c[1].x - o.x, c[1].y - o.y};
  auto quad = [&](float x0, float x1, Color col) {
    Vec2 a = o + ex * x0, b = o + ex * x0 + ey, cc = o + ex * x1 + ey, d = o + ex * x1;
    triangle(f, a, b, cc, col);
    triangle(f, a, cc, d, col);
  };
  quad(0, 1, {0.05f, 0.05f, 0.05f, 0.75f});
  // Green when full, through yellow, to red when nearly empty.
  Color fill{mathf::clamp(2 * (1 - v), 0.0f, 1.0f), mathf::clamp(2 * v, 0.0f, 1.0f), 0.1f, 1};
  if (v > 0) quad(0, v, fill);
}

// Lays out in two passes: the first records in lineStarts_ the byte where each line begins, the
// second measures each line, aligns it and pushes its glyphs. The caller must have chosen the null
// texture first.
void UiBuilder::text(RenderFrame& f, std::string_view s, Vec2 min, Vec2 max, int size, bool bold,
                     int alignment, float lineSpacing, Color c) {
  if (s.empty() || c.a <= 0 || size <= 0) return;
  const float width = max.x - min.x;
  const float lineH = font_.lineHeight(size) * (lineSpacing > 0 ? lineSpacing : 1);
  // Break into lines: at newlines, and before a word that would cross the
  // right edge (a word longer than the box stays whole on its own line).
  lineStarts_.clear();
  // The first line starts at byte 0, so back() below has a value from the start.
  lineStarts_.push_back(0);
  float x = 0;
  size_t lastSpace = std::string_view::npos;
  float widthAtSpace = 0;
  for (size_t i = 0; i < s.size();) {
    size_t at = i;
    uint32_t cp = FontAtlas::nextCodepoint(s, i);
    if (cp == '\n') {
      lineStarts_.push_back(static_cast<uint32_t>(i));
      x = 0;
      lastSpace = std::string_view::npos;
      continue;
    }
    float adv = font_.glyph(cp, size, bold).advance;
    if (cp == ' ') {
      lastSpace = at;
      widthAtSpace = x + adv;
    } else if (x + adv > width && lastSpace != std::string_view::npos &&
               lastSpace >= lineStarts_.back()) {
      lineStarts_.push_back(static_cast<uint32_t>(lastSpace + 1));
      // What is left is the width of the word part carried to the new line. With advances of 10
      // and a width of 70, "aaaa bbbb" overflows at the third b: x is 70, the width through the
      // space 50, so the new line begins with 20.
      x -= widthAtSpace;
      lastSpace = std::string_view::npos;
    }
    x += adv;
  }
  const int lines = static_cast<int>(lineStarts_.size());
  const int row = alignment / 3, col = alignment % 3;  // upper/middle/lower, left/centre/right
  const float blockH = lineH * static_cast<float>(lines);
  // The top of the block, with y going up. In a box from 0 to 100, a block 40 high set in the
  // middle has its top at 70 and its bottom at 30.
  float top = row == 0 ? max.y : row == 1 ? (min.y + max.y + blockH) * 0.5f : min.y + blockH;
  for (int l = 0; l < lines; ++l) {
    size_t from = lineStarts_[l];
    size_t to = l + 1 < lines ? lineStarts_[l + 1] : s.size();
    // The line's width without its trailing break or space.
    float w = 0;
    for (size_t i = from; i < to;) {
      uint32_t cp = FontAtlas::nextCodepoint(s, i);
      if (cp == '\n') break;
      // nextCodepoint has already moved `i` on, so reaching `to` means this was the line's last
      // character. Leaving out a space there keeps centred and right-aligned lines from shifting
      // left.
      if (i >= to && cp == ' ') break;
      w += font_.glyph(cp, size, bold).advance;
    }
    float pen = col == 0 ? min.x : col == 1 ? (min.x + max.x - w) * 0.5f : max.x - w;
    float base = top - lineH * static_cast<float>(l) - font_.ascent(size);
    // Each line starts on a whole pixel, both across and at its baseline.
    pen = std::round(pen);
    base = std::round(base);
    for (size_t i = from; i < to;) {
      uint32_t cp = FontAtlas::nextCodepoint(s, i);
      if (cp == '\n') break;
      const FontAtlas::Glyph& g = font_.glyph(cp, size, bold);
      if (g.width > 0) {
        float x0 = pen + static_cast<float>(g.bearingX), y1 = base + static_cast<float>(g.bearingY);
        float x1 = x0 + static_cast<float>(g.width), y0 = y1 - static_cast<float>(g.height);
        // v0 belongs to the glyph's top edge and v1 to its bottom, so the lower corners take v1.
        push(f, {x0, y0}, {g.u0, g.v1}, c);
        push(f, {x0, y1}, {g.u0, g.v0}, c);
        push(f, {x1, y1}, {g.u1, g.v0}, c);
        push(f, {x0, y0}, {g.u0, g.v1}, c);
        push(f, {x1, y1}, {g.u1, g.v0}, c);
        push(f, {x1, y0}, {g.u1, g.v1}, c);
      }
      pen += g.advance;
    }
  }
}

// Multiplies the graphic's colour by its selectable's tint and the alpha handed down, then draws
// it as an image or as text. Nearly invisible graphics are left out before any corners are worked
// out.
void UiBuilder::graphic(RenderFrame& f, Graphic& g, float alpha) {
  RectTransform* rt = g.rectTransform();
  if (!rt) return;
  Color tint = stateTint(g);
  Color c{g.color.r * tint.r, g.color.g * tint.g, g.color.b * tint.b, g.color.a * tint.a * alpha};
  if (c.a <= 0.002f) return;
  Vec3 corners[4];  // bottom left, top left, top right, bottom right
  if (!cornersOf(*rt, corners)) return;
  if (auto* img = as<Image>(&g)) {
    fillTriangles(*img, fill_);
    const auto* sprite = dynamic_cast<const TexturedSprite*>(img->activeSprite().get());
    // A sprite without pixels gives null here, and the image is drawn in its colour alone.
    const std::shared_ptr<const Texture> tex = sprite ? sprite->texture() : nullptr;
    useTexture(f, tex);
    const Vec2 solid{FontAtlas::kSolidU, FontAtlas::kSolidV};
    // One corner and two edge vectors carry the unit square onto the screen, so a rotated
    // rectangle keeps its slant.
    Vec2 o{corners[0].x, corners[0].y};
    Vec2 ex{corners[3].x - o.x, corners[3].y - o.y};
    Vec2 ey{corners[1].x - o.x, corners[1].y - o.y};
    // A sprite's rows run from the top: v is 0 at the rectangle's top.
    for (Vec2 p : fill_) push(f, o + ex * p.x + ey * p.y, tex ? Vec2{p.x, 1 - p.y} : solid, c);
  } else if (auto* t = as<Text>(&g)) {
    useTexture(f, nullptr);
    // Text is laid out in the upright box around the four corners, so its lines stay level even
    // when the element is turned.
    Vec2 mn{std::min({corners[0].x, corners[1].x, corners[2].x, corners[3].x}),
            std::min({corners[0].y, corners[1].y, corners[2].y, corners[3].y})};
    Vec2 mx{std::max({corners[0].x, corners[1].x, corners[2].x, corners[3].x}),
            std::max({corners[0].y, corners[1].y, corners[2].y, corners[3].y})};
    // Pixels per canvas unit: the canvas's scale, or on a world-space canvas
    // how tall the element looks from the camera.
    float scale = std::fabs(rt->transform().lossyScale().y);
    if (camera_ && rt->rect().size.y > 0)
      scale = (Vec2{corners[1].x, corners[1].y} - Vec2{corners[0].x, corners[0].y}).length() /
              rt->rect().size.y;
    // A font size of 20 at scale 1.5 gives 30 pixels; a size that rounds to 0 draws nothing.
    int px = static_cast<int>(std::lround(static_cast<float>(t->fontSize) * scale));
    bool bold = t->fontStyle == FontStyle::Bold || t->fontStyle == FontStyle::BoldAndItalic;
    text(f, t->text, mn, mx, px, bold, static_cast<int>(t->alignment), t->lineSpacing, c);
  }
}

void UiBuilder::popups(RenderFrame& f, const Camera& cam) {
  const ScorePopups* pool = ScorePopups::current();
  if (!pool || pool->liveCount() == 0) return;
  useTexture(f, nullptr);
  // textHeight is a fraction of the frame's height: 0.04 of 720 gives 29 pixels. The clamp keeps
  // it between 8 and 160.
  const int px = std::clamp(
      static_cast<int>(std::lround(pool->textHeight * static_cast<float>(f.height))), 8, 160);
  const float halfW = static_cast<float>(px) * 4, halfH = static_cast<float>(px);
  const float drop = std::max(1.0f, static_cast<float>(px) / 14);
  for (const ScorePopups::Popup& p : pool->popups()) {
    const float a = pool->alphaOf(p);
    if (a <= 0.002f || p.hidden) continue;
    Vec3 s = cam.worldToScreenPoint(pool->positionOf(p));
    // Skips popups outside the camera's depth range, including those behind it.
    if (s.z <= cam.nearClipPlane || s.z > cam.farClipPlane) continue;
    Color c = pool->color;
    c.a *= a;
    // A dark copy under the text keeps it readable over a bright sky.
    text(f, p.text(), {s.x - halfW + drop, s.y - halfH - drop},
         {s.x + halfW + drop, s.y + halfH - drop}, px, true,
         static_cast<int>(TextAnchor::MiddleCenter), 1, {0, 0, 0, 0.65f * c.a});
    text(f, p.text(), {s.x - halfW, s.y - halfH}, {s.x + halfW, s.y + halfH}, px, true,
         static_cast<int>(TextAnchor::MiddleCenter), 1, c);
  }
}

// Draws an object's own components before its children, so children lie over their parent. An
// inactive object ends the walk for its whole subtree.
void UiBuilder::element(RenderFrame& f, GameObject& o, float alpha) {
  if (!o.activeInHierarchy()) return;
  for (auto& c : o.components()) {
    if (auto* g = as<Graphic>(c.get())) {
      if (g->isActiveAndEnabled()) graphic(f, *g, alpha);
    } else if (auto* s = as<Slider>(c.get())) {
      // A slider with its own fill rectangle is left to its graphics; the built-in bar stands in
      // when there is none.
      if (s->isActiveAndEnabled() && !s->fillRect) plainSlider(f, *s);
    }
  }
  for (Transform* child : o.transform().children()) element(f, child->gameObject(), alpha);
}

// Appends to whatever `f.ui` already holds, so the first run starts at its present end. Without a
// camera, world-space canvases and popups are left out.
void UiBuilder::build(RenderFrame& f, const Camera* camera) {
  runStart_ = static_cast<uint32_t>(f.ui.size());
  runTexture_ = nullptr;
  Canvas* roots[64];
  float depth[64];
  int n = 0, nWorld = 0;
  // World-space canvases in front of the camera, far ones first.
  if (camera) {
    const Vec3 eye = camera->eye(), fwd = camera->transform().forward();
    for (const Ref<Canvas>& r : Canvas::all()) {
      // Nested canvases are passed over here because the walk from their root reaches them as
      // children. The count is held to the 64 places of the array.
      Canvas* c = r.get();
      if (!c || !c->isActiveAndEnabled() || c->isScreenSpace() || !c->isRootCanvas() || n >= 64)
        continue;
      // Depth is measured along the view direction to the canvas's position, so each canvas sorts
      // as a whole.
      float d = Vec3::dot(c->transform().position() - eye, fwd);
      if (d <= camera->nearClipPlane || d > camera->farClipPlane) continue;
      depth[n] = d;
      roots[n++] = c;
    }
    for (int i = 1; i < n; ++i)
      for (int j = i; j > 0 && depth[j] > depth[j - 1]; --j) {
        std::swap(roots[j], roots[j - 1]);
        std::swap(depth[j], depth[j - 1]);
      }
    nWorld = n;
    // Set just for the world-space walk. It must be null again before the screen canvases, or
    // their pixel corners would be projected a second time.
    camera_ = camera;
    for (int i = 0; i < nWorld; ++i) element(f, roots[i]->gameObject(), 1);
    camera_ = nullptr;
    popups(f, *camera);
  }
  n = 0;
  for (const Ref<Canvas>& r : Canvas::all()) {
    Canvas* c = r.get();
    if (c && c->isActiveAndEnabled() && c->isScreenSpace() && c->isRootCanvas() && n < 64)
      roots[n++] = c;
  }
  for (int i = 1; i < n; ++i)  // keeps enabling order for equal orders, as pick does
    for (int j = i; j > 0 && roots[j]->sortingOrder < roots[j - 1]->sortingOrder; --j)
      std::swap(roots[j], roots[j - 1]);
  for (int i = 0; i < n; ++i) element(f, roots[i]->gameObject(), 1);
  // Without this last close, the vertices since the last texture change would belong to no batch.
  closeRun(f);
  runTexture_ = nullptr;  // holds no texture past the frame
}

}  // namespace tw
