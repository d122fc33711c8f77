#pragma once
// Named axes and buttons, fed by devices (or the headless runner and tests)
// and read by components. Two layers share the model: the touch-controls
// layer and the cross-platform virtual input ("Horizontal", "Vertical",
// "FireBullets", "FireMissile").
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace tw {

class InputLayer {
 public:
  // Smoothed value: follows the raw value at `sensitivity` units a second.
  float axis(std::string_view name) const;
  float axisRaw(std::string_view name) const;
  void setAxis(std::string_view name, float value);
  void setAxisSensitivity(std::string_view name, float unitsPerSecond);
  // A per-frame amount (a mouse or finger movement): adds to the axis's raw
  // and smoothed value for this frame only; the next frame starts it at 0.
  void addAxisDelta(std::string_view name, float amount);

  bool button(std::string_view name) const;      // held
  bool buttonDown(std::string_view name) const;  // went down this frame
  bool buttonUp(std::string_view name) const;    // went up this frame
  void press(std::string_view name);
  void release(std::string_view name);
  void releaseAll();

  void beginFrame(uint64_t frame, float unscaledDt);
  uint64_t frame() const { return frame_; }

 private:
  struct Axis {
    float raw = 0;
    float smoothed = 0;
    float sensitivity = 3;
    bool perFrame = false;
  };
  struct Button {
    bool held = false;
    uint64_t downFrame = ~uint64_t{0};
    uint64_t upFrame = ~uint64_t{0};
  };
  Axis& axisEntry(std::string_view name);
  Button& buttonEntry(std::string_view name);

  std::map<std::string, Axis, std::less<>> axes_;
  std::map<std::string, Button, std::less<>> buttons_;
  uint64_t frame_ = 0;
};

class Input {
 public:
  InputLayer& touch() { return touch_; }
  InputLayer& virtualInput() { return virtual_; }

  bool cursorLocked() const { return cursorLocked_; }
  void setCursorLocked(bool on) { cursorLocked_ = on; }
  bool cursorVisible() const { return cursorVisible_; }
  void setCursorVisible(bool on) { cursorVisible_ = on; }

  void beginFrame(uint64_t frame, float unscaledDt = 0);

 private:
  InputLayer touch_;
  InputLayer virtual_;
  bool cursorLocked_ = false;
  bool cursorVisible_ = true;
};

}  // namespace tw
