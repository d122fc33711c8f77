#pragma once
// A slider: a value within a range, shown by a fill and a handle and set by
// dragging along it.
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/UiEvent.h"

namespace tw {

class Slider : public Selectable, public DragHandler {
 public:
  enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

  Direction direction = Direction::LeftToRight;
  // Stretched along the slider's axis up to the value (or, when it carries a
  // filled Image, given the value as its fill amount).
  Ref<RectTransform> fillRect;
  // Placed at the value along the axis.
  Ref<RectTransform> handleRect;
  // Called with the new value each time it changes.
  UiEvent<float> onValueChanged;

  float value() const { return clampValue(value_); }
  // Clamped to [minValue, maxValue] and, with wholeNumbers, rounded (halves
  // to even); a new value calls the change listeners. A value that is not a
  // number is ignored.
  void setValue(float v) { set(v, true); }
  void setValueWithoutNotify(float v) { set(v, false); }
  float normalizedValue() const;
  void setNormalizedValue(float n);

  // Changing the range or the rounding re-clamps the value, which calls the
  // listeners when that changes it.
  float minValue() const { return minValue_; }
  void setMinValue(float v);
  float maxValue() const { return maxValue_; }
  void setMaxValue(float v);
  bool wholeNumbers() const { return wholeNumbers_; }
  void setWholeNumbers(bool on);

  void onCreate() override;
  void onPointerDown(PointerEvent& e) override;
  void onDrag(PointerEvent& e) override;

  // While the slider is still data (loading, copying) the fields are taken
  // as given, in any order, and settled when it is created.
  TW_REFLECT(Slider, Selectable) {
    TW_FIELD(direction);
    TW_FIELD(fillRect);
    TW_FIELD(handleRect);
    TW_FIELD(onValueChanged);
    r.property("minValue", &Slider::minValue, &Slider::setMinValue, true);
    r.property("maxValue", &Slider::maxValue, &Slider::setMaxValue, true);
    r.property("wholeNumbers", &Slider::wholeNumbers, &Slider::setWholeNumbers, true);
    r.property("value", &Slider::value, &Slider::setValue, true);
  }

 private:
  void set(float v, bool notify);
  void rangeChanged(float valueBefore);
  float clampValue(float v) const;
  void setFromPointer(const PointerEvent& e);
  void updateVisuals();
  int axis() const;
  bool reversed() const;

  float minValue_ = 0;
  float maxValue_ = 1;
  bool wholeNumbers_ = false;
  float value_ = 0;
};

}  // namespace tw
