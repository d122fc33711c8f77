#include "engine/ui/Image.h"

#include <cmath>

#include "engine/math/Mathf.h"

namespace tw {

void Image::setFillAmount(float amount) {
  if (std::isnan(amount)) return;
  fillAmount_ = mathf::clamp01(amount);
}

}  // namespace tw
