#pragma once
// Keys and game-pad controls to the names the game reads, from a data file
// the player can edit (assets/controls.json, then <app data>/controls.json):
//
//   { "bindings": [
//       { "on": ["W", "Up"], "axis": ["virtual/Vertical", "touch/Joystick Move Y"], "value": 1,
//         "label": "move forward" },
//       { "on": ["Space", "PadRB"], "button": ["virtual/FireBullets", "touch/Fire"] },
//       { "on": ["K", "PadB"], "click": "Kick" },
//       { "on": ["R"], "click": ["RobotButton", "PlaneToRobotButton"], "label": "back to the {}" },
//       { "on": ["LeftShift"], "slide": ["Throttle"], "value": 1, "label": "throttle up" },
//       { "on": ["F1", "PadBack"], "action": "help" } ],
//     "axes": [ { "on": "PadLeftX", "axis": ["virtual/Horizontal"], "scale": 1 },
//               { "on": "PadRT", "slide": ["Throttle"], "scale": 1 } ],
//     "mouse": { "look": ["touch/Mouse X", "touch/Mouse Y"], "sensitivity": 0.1 } }
//
// Targets name a layer ("touch/" the touch-controls layer, "virtual/" the
// cross-platform virtual input) and an axis or button there. Keys bound to
// one axis add up (both held: 0); "click" taps the on-screen button of that
// name (of a list, the first that is shown: ["Resume", "PauseButton"]
// resumes while paused and pauses otherwise); "slide" moves the on-screen slider
// of that name that is shown, at `value` (a pad axis: its deflection times
// `scale`) of its range a second while held; "action" is the app's own
// (help, fullscreen, quit). In a label, "{}" stands for the shown button's
// caption (game two's shark where game one has the plane).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tw {

class Input;
class InputLayer;

class ControlMap {
 public:
  struct Target {
    bool virtualLayer = false;
    std::string name;
  };
  struct Binding {
    std::vector<std::string> on;
    std::vector<Target> buttons;
    std::vector<Target> axes;
    float value = 1;
    std::vector<std::string> click;
    std::vector<std::string> slide;
    std::string action;
    std::string label;
  };
  struct AxisBinding {
    std::string on;
    std::vector<Target> axes;
    std::vector<std::string> slide;
    float scale = 1;
    float deadzone = 0.15f;
  };

  // Replaces the map; a bad entry (counted from 1) or a name that is no key,
  // pad button or pad axis logs one line naming it and is skipped. A map
  // with nothing usable left (not an object, `[]`, every entry broken)
  // leaves the map as it was, with one line saying so: the first map loaded
  // counts as the defaults.
  void load(const nlohmann::json& j, std::string_view label);
  // Largest key map file read; a bigger one (or a FIFO, a device, a folder)
  // is refused with one line before anything is read.
  static constexpr uint64_t kMaxFileBytes = 1 << 20;
  // False (with a log line giving the line and column of a JSON error) when
  // the file cannot be read or is not JSON; the map stays as it was.
  bool loadFile(const std::string& path);

  // A key or pad button went down or up. `click` and `action` hear the
  // bindings that ask for them (on the way down only).
  void control(std::string_view name, bool down, Input& input,
               const std::function<bool(const std::string& click)>& click,
               const std::function<void(const std::string& action)>& action);
  // A pad axis moved (−1..1, up positive).
  void axis(std::string_view name, float value, Input& input);
  // Once a frame: the sliders that held keys and deflected pad axes move,
  // by `delta` of their range.
  void step(float dt, const std::function<void(const std::string& slider, float delta)>& slide);
  // Mouse motion in pixels this frame, while looking.
  void look(float dx, float dy, Input& input);
  // Lets go of everything held (focus lost).
  void releaseAll(Input& input);

  // A key or pad button name the window reports ("W", "F1", "Space", "PadA").
  static bool knownControl(std::string_view name);

  const std::vector<Binding>& bindings() const { return bindings_; }
  const std::vector<AxisBinding>& axisBindings() const { return axes_; }
  // "W / Up: move forward" lines for the help overlay. With `shown`, a
  // binding that taps or slides on-screen controls is listed only while
  // `shown` finds one of them on screen (it gives that control's caption).
  using ShownControl = std::function<bool(const std::string& name, std::string& caption)>;
  std::vector<std::string> helpLines(const ShownControl& shown = {}) const;

 private:
  static InputLayer& layer(Input& in, const Target& t);
  void refreshAxis(const Target& t, Input& input);

  std::vector<Binding> bindings_;
  std::vector<AxisBinding> axes_;
  std::vector<Target> lookTargets_;
  float sensitivity_ = 0.1f;
  std::vector<std::string> held_;
  std::vector<float> padSlide_;  // the deflection of each axis binding that slides
  std::string label_;      // where the map in force came from
  bool defaults_ = false;  // it is the first map loaded
  std::string keptText() const;
};

}  // namespace tw
