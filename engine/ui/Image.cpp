/*
 * Limits the fill amount and narrows the rectangle hit test to sprite pixels with enough alpha.
 */
#include "engine/ui/Image.h"

#include <algorithm>
#include <cmath>

#include "engine/math/Mathf.h"
#include "engine/render/Texture.h"
#include "engine/ui/RectTransform.h"

namespace tw {

void Image::setFillAmount(float amount) {
  if (std::isnan(amount)) return;
  fillAmount_ = mathf::clamp01(amount);
}

bool Image::hitTest(Vec2 p) const {
  if (!Graphic::hitTest(p)) return false;
  // Negated so that a NaN threshold also keeps the whole rectangle.
  if (!(hitAlphaThreshold > 0)) return true;
  const auto* s = dynamic_cast<const TexturedSprite*>(activeSprite().get());
  const Texture* t = s ? s->texture().get() : nullptr;
  if (!t || t->width() <= 0 || t->height() <= 0) return true;
  // The sprite fills the rectangle; its rows run from the top.
  Vec2 f = rectTransform()->fractionAt(p);
  // The rectangle includes its far edges, where the fraction is 1: a width of 64 would give column
  // 64, so it is clamped to 63.
  int x = std::clamp(static_cast<int>(f.x * static_cast<float>(t->width())), 0, t->width() - 1);
  int y =
      std::clamp(static_cast<int>((1 - f.y) * static_cast<float>(t->height())), 0, t->height() - 1);
  float alpha = static_cast<float>(t->pixel(x, y) & 255u) / 255.0f;
  return alpha >= hitAlphaThreshold;
}

}  // namespace tw
