#pragma once
// A sprite (or a plain colour when there is none) drawn in the element's
// rectangle; a filled image shows only a part of it.
#include "engine/core/Asset.h"
#include "engine/ui/Graphic.h"

namespace tw {

class Image : public Graphic {
 public:
  enum class Type { Simple, Sliced, Tiled, Filled };
  enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

  AssetRef<Sprite> sprite;
  // Shown instead of `sprite` while set.
  AssetRef<Sprite> overrideSprite;
  Type imageType = Type::Simple;
  FillMethod fillMethod = FillMethod::Radial360;
  // The edge or corner the fill grows from (0 = left, bottom or the first
  // corner, counting as the method has them).
  int fillOrigin = 0;
  bool fillClockwise = true;
  bool preserveAspect = false;
  // Above 0, a pointer lands only where the sprite's alpha (0..1) reaches
  // this value, so a round button takes taps on its disc and not in its
  // corners. Images without pixels keep the whole rectangle.
  float hitAlphaThreshold = 0;

  // What is drawn: the override when set, else the sprite.
  const AssetRef<Sprite>& activeSprite() const { return overrideSprite ? overrideSprite : sprite; }

  float fillAmount() const { return fillAmount_; }
  // Clamped to [0, 1]; a value that is not a number leaves it as it was.
  void setFillAmount(float amount);

  bool hitTest(Vec2 screenPoint) const override;

  TW_REFLECT(Image, Graphic) {
    TW_FIELD(sprite);
    TW_FIELD(overrideSprite);
    TW_FIELD(imageType);
    TW_FIELD(fillMethod);
    TW_FIELD(fillOrigin);
    TW_FIELD(fillClockwise);
    TW_FIELD(preserveAspect);
    TW_FIELD(hitAlphaThreshold);
    r.property("fillAmount", &Image::fillAmount, &Image::setFillAmount, true);
  }

 private:
  float fillAmount_ = 1;
};

}  // namespace tw
