#include "engine/platform/ControlMap.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

#include "engine/core/BoundedFile.h"
#include "engine/core/InputRecord.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"

namespace tw {
namespace {

// The prefix picks the layer and the rest is the name: "touch/Fire" gives the touch layer and
// "Fire". A bare "touch/" fails, since its name would be empty.
bool readTarget(const nlohmann::json& j, ControlMap::Target& t) {
  if (!j.is_string()) return false;
  std::string s = j.get<std::string>();
  if (s.starts_with("touch/"))
    t = {false, s.substr(6)};
  else if (s.starts_with("virtual/"))
    t = {true, s.substr(8)};
  else
    return false;
  return !t.name.empty();
}

// A lone string is wrapped in a one-element array, so both spellings take the same path. An empty
// array succeeds and leaves out empty; load() decides whether such an entry still does something.
bool readTargets(const nlohmann::json& in, std::vector<ControlMap::Target>& out) {
  out.clear();
  const nlohmann::json j = in.is_string() ? nlohmann::json::array({in}) : in;
  if (!j.is_array()) return false;
  for (const auto& x : j) {
    ControlMap::Target t;
    if (!readTarget(x, t)) return false;
    out.push_back(std::move(t));
  }
  return true;
}

// The names the window reports for keys, pad buttons and pad axes
// (SdlWindow's keyName, padButtonName and padAxisName).
constexpr std::string_view kNamedKeys[] = {
    "Space",  "Return",    "Escape",     "Tab",      "Backspace", "Left",    "Right",    "Up",
    "Down",   "LeftShift", "RightShift", "LeftCtrl", "RightCtrl", "LeftAlt", "RightAlt", "Minus",
    "Equals", "Comma",     "Period",     "Slash",    "Back",      "PadA",    "PadB",     "PadX",
    "PadY",   "PadBack",   "PadGuide",   "PadStart", "PadLS",     "PadRS",   "PadLB",    "PadRB",
    "PadUp",  "PadDown",   "PadLeft",    "PadRight"};
constexpr std::string_view kPadAxes[] = {"PadLeftX",  "PadLeftY", "PadRightX",
                                         "PadRightY", "PadLT",    "PadRT"};

bool isKeyName(std::string_view n) {
  if (n.size() == 1) return (n[0] >= 'A' && n[0] <= 'Z') || (n[0] >= '0' && n[0] <= '9');
  if ((n.size() == 2 || n.size() == 3) && n[0] == 'F') {
    int k = 0;
    for (char c : n.substr(1)) k = c >= '0' && c <= '9' ? k * 10 + (c - '0') : -1000;
    if (k >= 1 && k <= 12 && n[1] != '0') return true;
  }
  return std::find(std::begin(kNamedKeys), std::end(kNamedKeys), n) != std::end(kNamedKeys);
}

bool isPadAxisName(std::string_view n) {
  return std::find(std::begin(kPadAxes), std::end(kPadAxes), n) != std::end(kPadAxes);
}

// Line and column (from 1) of a byte offset in a text.
std::pair<size_t, size_t> lineAndColumn(std::string_view text, size_t at) {
  at = std::min(at, text.size());
  size_t line = 1, start = 0;
  for (size_t i = 0; i < at; ++i)
    if (text[i] == '\n') ++line, start = i + 1;
  return {line, at - start + 1};
}

// Unlike readTargets(), an empty array fails here, because a binding that no control can trigger
// is of no use.
bool readNames(const nlohmann::json& j, std::vector<std::string>& out) {
  out.clear();
  if (j.is_string()) {
    out.push_back(j.get<std::string>());
    return true;
  }
  if (!j.is_array() || j.empty()) return false;
  for (const auto& x : j) {
    if (!x.is_string()) return false;
    out.push_back(x.get<std::string>());
  }
  return true;
}

// Every change reaches the game through these, and a recording hears it.
void pressTarget(InputLayer& l, const ControlMap::Target& t, bool down) {
  if (InputRecord* rec = InputRecord::active()) {
    InputLayerKind layer = t.virtualLayer ? InputLayerKind::Virtual : InputLayerKind::Touch;
    down ? rec->press(layer, t.name) : rec->release(layer, t.name);
  }
  down ? l.press(t.name) : l.release(t.name);
}

void setAxisTarget(InputLayer& l, const ControlMap::Target& t, float v) {
  if (InputRecord* rec = InputRecord::active())
    rec->axis(t.virtualLayer ? InputLayerKind::Virtual : InputLayerKind::Touch, t.name, v);
  l.setAxis(t.name, v);
}

}  // namespace

void ControlMap::load(const nlohmann::json& j, std::string_view label) {
  const std::string where(label);
  const std::string kept = keptText();
  if (!j.is_object()) {
    Log::error("controls " + where + ": not a JSON object; " + kept);
    return;
  }
  std::vector<Binding> bindings;
  std::vector<AxisBinding> axes;
  std::vector<Target> look = lookTargets_;
  float sensitivity = sensitivity_;
  // Entries are counted from 1, as a player reads the file.
  if (auto it = j.find("bindings"); it != j.end() && it->is_array()) {
    for (size_t i = 0; i < it->size(); ++i) {
      const auto& e = (*it)[i];
      const std::string entry = "controls " + where + ": binding " + std::to_string(i + 1);
      Binding b;
      bool ok = e.is_object() && e.contains("on") && readNames(e["on"], b.on);
      if (ok && e.contains("button")) ok = readTargets(e["button"], b.buttons);
      if (ok && e.contains("axis")) ok = readTargets(e["axis"], b.axes);
      if (ok && e.contains("value"))
        ok = e["value"].is_number() && std::isfinite(e["value"].get<float>());
      if (ok && e.contains("value")) b.value = std::clamp(e["value"].get<float>(), -1.0f, 1.0f);
      if (ok && e.contains("click")) ok = readNames(e["click"], b.click);
      if (ok && e.contains("slide")) ok = readNames(e["slide"], b.slide);
      if (ok && e.contains("action")) ok = e["action"].is_string();
      if (ok && e.contains("action")) b.action = e["action"].get<std::string>();
      if (ok && e.contains("label") && e["label"].is_string())
        b.label = e["label"].get<std::string>();
      ok = ok && (!b.buttons.empty() || !b.axes.empty() || !b.click.empty() || !b.slide.empty() ||
                  !b.action.empty());
      if (!ok) {
        Log::error(entry +
                   " is not {\"on\": KEYS, and \"button\", \"axis\", \"click\", \"slide\" or "
                   "\"action\"}; skipped");
        continue;
      }
      std::erase_if(b.on, [&](const std::string& k) {
        if (isKeyName(k)) return false;
        Log::error(entry + ": \"" + k + "\" is not a key or pad button the game knows; " +
                   (isPadAxisName(k) ? "pad sticks and triggers go under \"axes\"; " : "") +
                   "that name is skipped");
        return true;
      });
      if (b.on.empty()) continue;
      bindings.push_back(std::move(b));
    }
  }
  if (auto it = j.find("axes"); it != j.end() && it->is_array()) {
    for (size_t i = 0; i < it->size(); ++i) {
      const auto& e = (*it)[i];
      const std::string entry = "controls " + where + ": axis " + std::to_string(i + 1);
      AxisBinding a;
      bool ok = e.is_object() && e.contains("on") && e["on"].is_string() &&
                (e.contains("axis") || e.contains("slide"));
      if (ok && e.contains("axis")) ok = readTargets(e["axis"], a.axes);
      if (ok && e.contains("slide")) ok = readNames(e["slide"], a.slide);
      if (ok) a.on = e["on"].get<std::string>();
      if (ok && e.contains("scale")) ok = e["scale"].is_number();
      if (ok && e.contains("scale")) a.scale = e["scale"].get<float>();
      if (ok && e.contains("deadzone")) ok = e["deadzone"].is_number();
      if (ok && e.contains("deadzone"))
        a.deadzone = std::clamp(e["deadzone"].get<float>(), 0.0f, 0.95f);
      if (!ok || !std::isfinite(a.scale)) {
        Log::error(entry +
                   " is not {\"on\": PAD AXIS, \"axis\": TARGETS or \"slide\": SLIDERS}; skipped");
        continue;
      }
      if (!isPadAxisName(a.on)) {
        Log::error(entry + ": \"" + a.on +
                   "\" is not a pad stick or trigger the game knows; skipped");
        continue;
      }
      axes.push_back(std::move(a));
    }
  }
  if (auto it = j.find("mouse"); it != j.end() && it->is_object()) {
    if (it->contains("look") && !readTargets((*it)["look"], look))
      Log::error("controls " + where + ": mouse look is not a list of targets; skipped");
    if (it->contains("sensitivity") && (*it)["sensitivity"].is_number())
      sensitivity = (*it)["sensitivity"].get<float>();
  }
  if (bindings.empty() && axes.empty()) {
    // An empty or wholly broken file would leave every key dead.
    Log::error("controls " + where + ": no usable key, pad button or stick; " + kept);
    return;
  }
  bindings_ = std::move(bindings);
  axes_ = std::move(axes);
  padSlide_.assign(axes_.size(), 0.0f);
  lookTargets_ = std::move(look);
  sensitivity_ = sensitivity;
  held_.clear();
  defaults_ = label_.empty();
  label_ = where;
}

std::string ControlMap::keptText() const {
  if (label_.empty()) return "no keys are bound";
  if (defaults_) return "the default keys stay in force";
  return "the keys of " + label_ + " stay in force";
}

bool ControlMap::loadFile(const std::string& path) {
  BoundedFileError error;
  std::optional<std::string> text = readBoundedFile(path, kMaxFileBytes, error);
  if (!text) {
    Log::error("controls " + path + ": cannot be read (" + error.why + ")");
    return false;
  }
  try {
    auto j = nlohmann::json::parse(*text);
    load(j, path);
  } catch (const nlohmann::json::parse_error& e) {
    // The byte the parser stopped at, as a line and column an editor shows.
    auto [line, column] = lineAndColumn(*text, e.byte > 0 ? e.byte - 1 : 0);
    std::string what = e.what();
    if (auto p = what.find("syntax error"); p != std::string::npos) what = what.substr(p);
    Log::error("controls " + path + ": not JSON (line " + std::to_string(line) + ", column " +
               std::to_string(column) + ": " + what + "); " + keptText());
    return false;
  }
  return true;
}

bool ControlMap::knownControl(std::string_view name) {
  return isKeyName(name);
}

InputLayer& ControlMap::layer(Input& in, const Target& t) {
  return t.virtualLayer ? in.virtualInput() : in.touch();
}

// Works the axis out afresh from all held keys instead of adding and subtracting per event, so it
// cannot drift. With W at 1 and S at -1 both held the sum is 0; letting go of S gives 1. A binding
// counts once however many of its keys are down, so W and Up together still give 1.
void ControlMap::refreshAxis(const Target& t, Input& input) {
  float v = 0;
  for (const Binding& b : bindings_) {
    bool bound = std::any_of(b.axes.begin(), b.axes.end(), [&](const Target& x) {
      return x.virtualLayer == t.virtualLayer && x.name == t.name;
    });
    if (!bound) continue;
    bool held = std::any_of(b.on.begin(), b.on.end(), [&](const std::string& k) {
      return std::find(held_.begin(), held_.end(), k) != held_.end();
    });
    if (held) v += b.value;
  }
  setAxisTarget(layer(input, t), t, std::clamp(v, -1.0f, 1.0f));
}

void ControlMap::control(std::string_view name, bool down, Input& input,
                         const std::function<bool(const std::string&)>& click,
                         const std::function<void(const std::string&)>& action) {
  auto it = std::find(held_.begin(), held_.end(), name);
  if (down && it == held_.end()) held_.emplace_back(name);
  if (!down && it != held_.end()) held_.erase(it);
  for (const Binding& b : bindings_) {
    if (std::find(b.on.begin(), b.on.end(), name) == b.on.end()) continue;
    for (const Target& t : b.buttons) {
      // Released only when no other control of the binding still holds it.
      bool other = std::any_of(b.on.begin(), b.on.end(), [&](const std::string& k) {
        return k != name && std::find(held_.begin(), held_.end(), k) != held_.end();
      });
      if (down)
        pressTarget(layer(input, t), t, true);
      else if (!other)
        pressTarget(layer(input, t), t, false);
    }
    for (const Target& t : b.axes) refreshAxis(t, input);
    if (down && click)
      for (const std::string& c : b.click)
        if (click(c)) break;
    if (down && !b.action.empty() && action) action(b.action);
  }
}

void ControlMap::axis(std::string_view name, float value, Input& input) {
  for (size_t i = 0; i < axes_.size(); ++i) {
    const AxisBinding& a = axes_[i];
    if (a.on != name) continue;
    float v = std::fabs(value) < a.deadzone ? 0 : value * a.scale;
    if (!std::isfinite(v)) v = 0;
    for (const Target& t : a.axes) setAxisTarget(layer(input, t), t, std::clamp(v, -1.0f, 1.0f));
    if (!a.slide.empty()) padSlide_[i] = std::clamp(v, -1.0f, 1.0f);
  }
}

void ControlMap::step(float dt, const std::function<void(const std::string&, float)>& slide) {
  if (!slide || !(dt > 0)) return;
  for (const Binding& b : bindings_) {
    if (b.slide.empty()) continue;
    bool held = std::any_of(b.on.begin(), b.on.end(), [&](const std::string& k) {
      return std::find(held_.begin(), held_.end(), k) != held_.end();
    });
    if (held)
      for (const std::string& s : b.slide) slide(s, b.value * dt);
  }
  for (size_t i = 0; i < axes_.size(); ++i)
    if (padSlide_[i] != 0)
      for (const std::string& s : axes_[i].slide) slide(s, padSlide_[i] * dt);
}

// The first look target takes horizontal motion and the second vertical; further ones are unused.
// The result is not clamped: 12 pixels at sensitivity 0.1 give 1.2.
void ControlMap::look(float dx, float dy, Input& input) {
  if (!lookTargets_.empty())
    layer(input, lookTargets_[0]).setAxis(lookTargets_[0].name, dx * sensitivity_);
  if (lookTargets_.size() > 1)
    layer(input, lookTargets_[1]).setAxis(lookTargets_[1].name, dy * sensitivity_);
}

void ControlMap::releaseAll(Input& input) {
  // A copy is walked because control() erases each name from held_ as it is released.
  std::vector<std::string> held = held_;
  for (const std::string& k : held) control(k, false, input, {}, {});
  held_.clear();
}

std::vector<std::string> ControlMap::helpLines(const ShownControl& shown) const {
  std::vector<std::string> out;
  for (const Binding& b : bindings_) {
    std::string keys;
    for (const std::string& k : b.on) keys += (keys.empty() ? "" : " / ") + k;
    const std::vector<std::string>& controls = !b.click.empty() ? b.click : b.slide;
    std::string control, caption;
    if (shown && !controls.empty()) {
      // Only what the screen offers now, named as the screen names it.
      for (const std::string& c : controls)
        if (shown(c, caption)) {
          control = c;
          break;
        }
      if (control.empty()) continue;
    }
    if (control.empty() && !controls.empty()) control = controls[0];
    std::string what = !b.label.empty()     ? b.label
                       : !control.empty()   ? control
                       : !b.action.empty()  ? b.action
                       : !b.buttons.empty() ? b.buttons[0].name
                                            : b.axes[0].name + (b.value < 0 ? " -" : " +");
    if (auto at = what.find("{}"); at != std::string::npos) {
      std::string name = caption.empty() ? control : caption;
      for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      what.replace(at, 2, name);
    }
    out.push_back(keys + ": " + what);
  }
  return out;
}

}  // namespace tw
