/*
 * Keeps the named axes and buttons of both layers and gives them a per-frame meaning. Writes
 * create an entry on first use, while reads of an unknown name give 0 or false and add nothing.
 * beginFrame must run before a frame's input is fed in: it sets the frame number that presses are
 * stamped with and zeroes the per-frame axes, so a delta added earlier would be lost.
 */
#include "engine/input/Input.h"

#include <cmath>

#include "engine/math/Mathf.h"

namespace tw {

InputLayer::Axis& InputLayer::axisEntry(std::string_view name) {
  auto it = axes_.find(name);
  if (it == axes_.end()) it = axes_.emplace(std::string(name), Axis{}).first;
  return it->second;
}

InputLayer::Button& InputLayer::buttonEntry(std::string_view name) {
  auto it = buttons_.find(name);
  if (it == buttons_.end()) it = buttons_.emplace(std::string(name), Button{}).first;
  return it->second;
}

float InputLayer::axis(std::string_view name) const {
  auto it = axes_.find(name);
  return it == axes_.end() ? 0.0f : it->second.smoothed;
}

float InputLayer::axisRaw(std::string_view name) const {
  auto it = axes_.find(name);
  return it == axes_.end() ? 0.0f : it->second.raw;
}

// Sets only the raw value; the smoothed one catches up in beginFrame.
void InputLayer::setAxis(std::string_view name, float value) {
  axisEntry(name).raw = mathf::clamp(value, -1e6f, 1e6f);
}

void InputLayer::addAxisDelta(std::string_view name, float amount) {
  if (!std::isfinite(amount)) return;
  Axis& a = axisEntry(name);
  // The mark stays on the axis, so every later beginFrame resets it to 0 instead of smoothing it.
  a.perFrame = true;
  a.raw = mathf::clamp(a.raw + amount, -1e6f, 1e6f);
  a.smoothed = a.raw;
}

void InputLayer::setAxisSensitivity(std::string_view name, float unitsPerSecond) {
  axisEntry(name).sensitivity = unitsPerSecond;
}

bool InputLayer::button(std::string_view name) const {
  auto it = buttons_.find(name);
  return it != buttons_.end() && it->second.held;
}

bool InputLayer::buttonDown(std::string_view name) const {
  auto it = buttons_.find(name);
  // Comparing frame stamps means nothing has to be cleared between frames. A press and release
  // within one frame report both down and up, though button() is already false.
  return it != buttons_.end() && it->second.downFrame == frame_;
}

bool InputLayer::buttonUp(std::string_view name) const {
  auto it = buttons_.find(name);
  return it != buttons_.end() && it->second.upFrame == frame_;
}

void InputLayer::press(std::string_view name) {
  Button& b = buttonEntry(name);
  // A repeated press keeps the first stamp, so a held button does not go down again.
  if (b.held) return;
  b.held = true;
  b.downFrame = frame_;
}

void InputLayer::release(std::string_view name) {
  Button& b = buttonEntry(name);
  if (!b.held) return;
  b.held = false;
  b.upFrame = frame_;
}

void InputLayer::releaseAll() {
  for (auto& [name, b] : buttons_) {
    if (b.held) {
      b.held = false;
      b.upFrame = frame_;
    }
  }
}

void InputLayer::beginFrame(uint64_t frame, float unscaledDt) {
  frame_ = frame;
  for (auto& [name, a] : axes_) {
    if (a.perFrame) {
      a.raw = a.smoothed = 0;
      continue;
    }
    // A sensitivity of 0 or less means no smoothing.
    a.smoothed = a.sensitivity <= 0
                     ? a.raw
                     : mathf::moveTowards(a.smoothed, a.raw, a.sensitivity * unscaledDt);
  }
}

void Input::beginFrame(uint64_t frame, float unscaledDt) {
  touch_.beginFrame(frame, unscaledDt);
  virtual_.beginFrame(frame, unscaledDt);
}

}  // namespace tw
