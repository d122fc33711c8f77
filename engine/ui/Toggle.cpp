/*
 * Keeps a switch's flag, check mark and listeners in step, storing the flag first so that a
 * repeated set stops there.
 */
#include "engine/ui/Toggle.h"

#include "engine/ui/Graphic.h"

namespace tw {

void Toggle::set(bool on, bool notify) {
  if (on == isOn_) return;
  isOn_ = on;
  if (!isLiveElement(*this)) return;
  updateVisual();
  if (notify) onValueChanged.invoke(this, isOn_);
}

void Toggle::updateVisual() {
  if (Graphic* g = graphic.get(); g && g->enabled() != isOn_) g->setEnabled(isOn_);
}

}  // namespace tw
