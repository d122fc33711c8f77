// The shipped key and pad maps, as tables: each control feeds the names the
// game reads, keys on one axis add up, clicks and actions reach the app, and
// a broken map entry is named and skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/platform/ControlMap.h"
#include "engine/replay/ReplayFile.h"
#include "engine/replay/ReplayRecorder.h"
#include "support/EngineFixture.h"

namespace tw::test {
namespace {

class ControlMapTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(map_.loadFile(TWINFORM_ASSETS_DIR "/controls.json")); }
  void press(const char* k) { map_.control(k, true, in_, clickFn(), actionFn()); }
  void release(const char* k) { map_.control(k, false, in_, clickFn(), actionFn()); }
  // Taps whatever is named, except the buttons listed in hidden_.
  std::function<bool(const std::string&)> clickFn() {
    return [this](const std::string& s) {
      if (std::find(hidden_.begin(), hidden_.end(), s) != hidden_.end()) return false;
      clicks_.push_back(s);
      return true;
    };
  }
  std::function<void(const std::string&)> actionFn() {
    return [this](const std::string& s) { actions_.push_back(s); };
  }
  float axis(const std::string& target) {
    bool v = target.starts_with("virtual/");
    std::string name = target.substr(target.find('/') + 1);
    return (v ? in_.virtualInput() : in_.touch()).axisRaw(name);
  }
  bool held(const std::string& target) {
    bool v = target.starts_with("virtual/");
    std::string name = target.substr(target.find('/') + 1);
    return (v ? in_.virtualInput() : in_.touch()).button(name);
  }

  ControlMap map_;
  Input in_;
  std::vector<std::string> clicks_, actions_, hidden_;
  LogCapture log_;
};

TEST_F(ControlMapTest, KeysAndPadButtonsMoveTheAxes) {
  struct Case {
    const char* key;
    const char* target;
    float value;
  } cases[] = {
      {"W", "virtual/Vertical", 1},    {"Up", "virtual/Vertical", 1},
      {"S", "virtual/Vertical", -1},   {"Down", "touch/Joystick Move Y", -1},
      {"A", "virtual/Horizontal", -1}, {"Left", "touch/Joystick Move X", -1},
      {"D", "virtual/Horizontal", 1},  {"Right", "touch/Joystick Move X", 1},
  };
  // Each key is released, and its axis checked to be back at 0, before the next one goes down.
  // Otherwise "W" and "Up", which share virtual/Vertical, would add up across rows.
  for (const Case& c : cases) {
    press(c.key);
    EXPECT_FLOAT_EQ(axis(c.target), c.value) << c.key << " " << c.target;
    release(c.key);
    EXPECT_FLOAT_EQ(axis(c.target), 0) << c.key << " released";
  }
  // Opposite keys cancel; the same direction twice stays at full deflection.
  press("W");
  // W gives +1 and S gives -1, so the sum is 0 while both are down.
  press("S");
  EXPECT_FLOAT_EQ(axis("virtual/Vertical"), 0);
  release("S");
  // W is still down from above, so Up brings a second +1. The sum of 2 must read as 1.
  press("Up");
  EXPECT_FLOAT_EQ(axis("virtual/Vertical"), 1);
  // Letting go of W takes away only its own share; Up's +1 remains.
  release("W");
  EXPECT_FLOAT_EQ(axis("virtual/Vertical"), 1) << "Up still holds it";
}

TEST_F(ControlMapTest, ButtonsClicksAndActions) {
  using Clicks = std::vector<std::string>;
  struct Case {
    const char* control;
    const char* held;  // a target held while down, or ""
    Clicks click;      // the on-screen button tapped (of a list, the first shown)
    const char* action;
  } cases[] = {
      {"Space", "virtual/FireBullets", {}, ""},
      {"PadRB", "touch/Fire", {}, ""},
      // The missile, and game two's airplane's bombs.
      {"E", "virtual/FireMissile", {"BombButton"}, ""},
      {"PadLB", "virtual/FireMissile", {"BombButton"}, ""},
      {"LeftShift", "touch/Sprint", {}, ""},
      {"J", "", {"PunchButton"}, ""},
      {"K", "", {"KickButton"}, ""},
      {"PadB", "", {"KickButton"}, ""},
      {"L", "", {"StompButton"}, ""},
      {"T", "", {"PlaneButton"}, ""},
      {"PadY", "", {"PlaneButton"}, ""},
      // Game two's airplane, and the way back to the robot from either form.
      {"Y", "", {"PlaneOnlyButton"}, ""},
      {"PadUp", "", {"PlaneOnlyButton"}, ""},
      {"R", "", {"RobotButton"}, ""},
      {"PadRS", "", {"RobotButton"}, ""},
      {"G", "", {"FireModeButton"}, ""},
      {"Escape", "", {"PauseButton"}, ""},
      {"F1", "", {}, "help"},
      {"PadBack", "", {}, "help"},
      {"F11", "", {}, "fullscreen"},
  };
  hidden_ = {"Resume"};  // not paused
  for (const Case& c : cases) {
    clicks_.clear();
    actions_.clear();
    press(c.control);
    if (*c.held) {
      EXPECT_TRUE(held(c.held)) << c.control;
    }
    EXPECT_EQ(clicks_, c.click) << c.control;
    EXPECT_EQ(actions_, *c.action ? std::vector<std::string>{c.action} : std::vector<std::string>{})
        << c.control;
    release(c.control);
    if (*c.held) {
      EXPECT_FALSE(held(c.held)) << c.control << " released";
    }
    EXPECT_EQ(clicks_.size() + actions_.size(), c.click.size() + (*c.action ? 1u : 0u))
        << "nothing more on the way up";
  }
  // Two controls on one button: it stays held until both are up.
  press("Space");
  press("PadRB");
  release("Space");
  EXPECT_TRUE(held("virtual/FireBullets"));
  release("PadRB");
  EXPECT_FALSE(held("virtual/FireBullets"));
}

TEST_F(ControlMapTest, PadSticksAndTriggers) {
  struct Case {
    const char* axis;
    float value;
    const char* target;
    float expected;
  } cases[] = {
      {"PadLeftX", 0.8f, "virtual/Horizontal", 0.8f},
      {"PadLeftX", 0.1f, "virtual/Horizontal", 0},  // inside the dead zone
      {"PadLeftY", -1, "touch/Joystick Move Y", -1},
      {"PadRightX", 0.5f, "touch/Joystick Look X", 0.5f},
      {"PadRightY", -0.6f, "touch/Joystick Look Y", -0.6f},
      {"PadRT", 0.05f, "touch/Xbox R Trigger", 0.05f},  // triggers keep small values
      {"PadLT", 1, "touch/Xbox L Trigger", 1},
  };
  // Rows run on the same input without a reset. The second PadLeftX row therefore also shows that
  // a value inside the dead zone replaces the 0.8 left by the first one with 0.
  for (const Case& c : cases) {
    map_.axis(c.axis, c.value, in_);
    EXPECT_FLOAT_EQ(axis(c.target), c.expected) << c.axis << " " << c.value;
  }
  // The shipped map scales look movement by 0.1 and keeps the sign: 20 becomes 2 and -10 becomes
  // -1.
  map_.look(20, -10, in_);
  EXPECT_FLOAT_EQ(in_.touch().axisRaw("Mouse X"), 2);
  EXPECT_FLOAT_EQ(in_.touch().axisRaw("Mouse Y"), -1);
  EXPECT_EQ(log_.count(LogLevel::Error), 0);
}

TEST_F(ControlMapTest, ThrottleKeysAndTriggersMoveTheShownThrottle) {
  std::map<std::string, float> moved;
  auto step = [&](float dt) {
    moved.clear();
    map_.step(dt, [&](const std::string& s, float d) { moved[s] += d; });
  };
  using Moves = std::map<std::string, float>;
  // Shift raises, Ctrl lowers, a full range a second; both held: still.
  press("LeftShift");
  step(0.25f);
  EXPECT_EQ(moved, (Moves{{"Throttle", 0.25f}, {"AirThrottle", 0.25f}}));
  press("LeftCtrl");
  step(0.25f);
  EXPECT_FLOAT_EQ(moved["Throttle"], 0);
  release("LeftShift");
  step(0.5f);
  EXPECT_FLOAT_EQ(moved["AirThrottle"], -0.5f);
  release("LeftCtrl");
  step(0.5f);
  EXPECT_TRUE(moved.empty());
  // The right trigger raises by how far it is pulled, the left one lowers;
  // a trigger inside its dead zone moves nothing.
  map_.axis("PadRT", 0.5f, in_);
  step(1);
  EXPECT_FLOAT_EQ(moved["Throttle"], 0.5f);
  map_.axis("PadRT", 0, in_);
  map_.axis("PadLT", 1, in_);
  step(0.1f);
  EXPECT_FLOAT_EQ(moved["AirThrottle"], -0.1f);
  map_.axis("PadLT", 0.05f, in_);
  step(1);
  EXPECT_TRUE(moved.empty());
  EXPECT_FLOAT_EQ(axis("touch/Xbox L Trigger"), 0.05f) << "the trigger still feeds its axis";
}

TEST_F(ControlMapTest, TheHelpListsWhatTheScreenOffersByItsCaptions) {
  // Game two's robot: its first form button is the shark, its second the
  // airplane; the flying forms' controls are not shown.
  std::map<std::string, std::string> shown = {
      {"PlaneButton", "SHARK"}, {"PlaneOnlyButton", "PLANE"}, {"PunchButton", "PUNCH"},
      {"KickButton", "KICK"},   {"StompButton", "STOMP"},     {"FireModeButton", "AIM"},
      {"PauseButton", "II"}};
  auto lines = [&] {
    return map_.helpLines([&](const std::string& name, std::string& caption) {
      auto it = shown.find(name);
      if (it == shown.end()) return false;
      caption = it->second;
      return true;
    });
  };
  auto has = [](const std::vector<std::string>& l, const char* line) {
    return std::find(l.begin(), l.end(), line) != l.end();
  };
  std::vector<std::string> robot = lines();
  EXPECT_TRUE(has(robot, "T / PadY: turn into the shark")) << testing::PrintToString(robot);
  EXPECT_TRUE(has(robot, "Y / PadUp: turn into the plane"));
  EXPECT_TRUE(has(robot, "Space / PadRB: fire")) << "what no screen control holds is always listed";
  EXPECT_FALSE(has(robot, "E / PadLB: drop bombs"));
  EXPECT_FALSE(has(robot, "LeftShift: throttle up"));
  // Game two's airplane.
  shown = {{"AirThrottle", ""}, {"BombButton", "BOMB"}, {"PlaneToRobotButton", "ROBOT"}};
  std::vector<std::string> air = lines();
  EXPECT_TRUE(has(air, "E / PadLB: drop bombs")) << testing::PrintToString(air);
  EXPECT_TRUE(has(air, "LeftShift: throttle up"));
  EXPECT_TRUE(has(air, "LeftCtrl: throttle down"));
  EXPECT_TRUE(has(air, "R / PadRS: back to the robot"));
  EXPECT_FALSE(has(air, "J / PadX: punch"));
  EXPECT_FALSE(has(air, "T / PadY: turn into the shark"));
  // Game one's robot: T is its plane, and it has no second form.
  shown = {{"PlaneButton", "PLANE"}};
  std::vector<std::string> one = lines();
  EXPECT_TRUE(has(one, "T / PadY: turn into the plane"));
  EXPECT_FALSE(has(one, "Y / PadUp: turn into the plane"));
}

TEST_F(ControlMapTest, BrokenEntriesAreNamedAndTheRestHolds) {
  map_.load(nlohmann::json::parse(R"({"bindings": [
      {"on": "W", "axis": "virtual/Vertical"},
      {"on": "Q", "button": "Fire"},
      {"on": 5, "click": "X"},
      {"on": "P", "click": "PauseButton"}],
    "axes": [{"on": "PadLeftX"}]})"),
            "test");
  // Counted from 1, as a player reads the file.
  EXPECT_TRUE(log_.contains("controls test: binding 2 is not"));
  EXPECT_TRUE(log_.contains("controls test: binding 3 is not"));
  EXPECT_TRUE(log_.contains("controls test: axis 1 is not"));
  ASSERT_EQ(map_.bindings().size(), 2u);
  press("W");
  EXPECT_FLOAT_EQ(axis("virtual/Vertical"), 1);
  press("P");
  EXPECT_EQ(clicks_, std::vector<std::string>{"PauseButton"});
  EXPECT_EQ(map_.helpLines()[1], "P: PauseButton");
  log_.clear();
  EXPECT_FALSE(map_.loadFile("/nonexistent/controls.json"));
  EXPECT_TRUE(log_.contains("cannot be read"));
  EXPECT_EQ(map_.bindings().size(), 2u) << "a missing file leaves the map as it was";
}

// Escape and the pad's Start toggle the pause: while the pause panel's
// Resume can be tapped they tap it, otherwise the pause button (a second
// Escape must not pause, and tell the host, a second time).
TEST_F(ControlMapTest, EscapeAndStartTogglePause) {
  for (const char* k : {"Escape", "PadStart"}) {
    clicks_.clear();
    hidden_ = {"Resume"};
    press(k);
    release(k);
    hidden_ = {};
    press(k);
    release(k);
    EXPECT_EQ(clicks_, (std::vector<std::string>{"PauseButton", "Resume"})) << k;
  }
  // The way back to the robot: the shark's button, else the airplane's.
  clicks_.clear();
  hidden_ = {"RobotButton"};
  press("R");
  EXPECT_EQ(clicks_, std::vector<std::string>{"PlaneToRobotButton"});
}

// A player's file that brings nothing usable must not leave every key dead,
// and a wrong name is refused on its own, with the rest of its binding kept.
TEST_F(ControlMapTest, AFileWithNothingUsableLeavesTheDefaultsInForce) {
  const size_t shipped = map_.bindings().size();
  struct Case {
    const char* name;
    const char* text;
    const char* said;
  } cases[] = {
      {"an array", "[]", "not a JSON object; the default keys stay in force"},
      {"an empty object", "{}", "no usable key, pad button or stick; the default keys stay"},
      {"only unknown keys", R"({"bindings": [{"on": "Spacebar", "click": "PauseButton"}]})",
       "binding 1: \"Spacebar\" is not a key or pad button the game knows"},
      {"broken JSON", "{\n  \"bindings\": [\n    {\"on\": \"W\",, }\n  ]\n}",
       "not JSON (line 3, column 16"},
  };
  for (const Case& c : cases) {
    log_.clear();
    std::string file = makeTempDir() + "/controls.json";
    std::ofstream(file) << c.text;
    map_.loadFile(file);
    EXPECT_TRUE(log_.contains(c.said)) << c.name;
    EXPECT_TRUE(log_.contains("the default keys stay in force")) << c.name;
    EXPECT_EQ(map_.bindings().size(), shipped) << c.name;
    hidden_ = {"Resume"};
    press("Escape");
    EXPECT_EQ(clicks_, std::vector<std::string>{"PauseButton"}) << c.name;
    release("Escape");
    clicks_.clear();
  }
}

TEST_F(ControlMapTest, UnknownNamesAreRefusedOneLineEach) {
  map_.load(nlohmann::json::parse(R"({"bindings": [
      {"on": ["Spacebar", "P", "PadLT"], "click": "PauseButton"},
      {"on": "Enter", "click": "FireModeButton"}],
    "axes": [{"on": "PadLeftZ", "axis": "virtual/Horizontal"},
             {"on": "PadLeftX", "axis": "virtual/Horizontal"}]})"),
            "mine");
  EXPECT_TRUE(log_.contains("binding 1: \"Spacebar\" is not a key"));
  EXPECT_TRUE(
      log_.contains("binding 1: \"PadLT\" is not a key or pad button the game knows; "
                    "pad sticks and triggers go under \"axes\""));
  EXPECT_TRUE(log_.contains("binding 2: \"Enter\" is not a key"));
  EXPECT_TRUE(log_.contains("axis 1: \"PadLeftZ\" is not a pad stick or trigger"));
  EXPECT_EQ(log_.count(LogLevel::Error), 4);
  ASSERT_EQ(map_.bindings().size(), 1u);
  EXPECT_EQ(map_.bindings()[0].on, std::vector<std::string>{"P"});
  EXPECT_EQ(map_.axisBindings().size(), 1u);
  // A later file with nothing usable keeps this one, and says whose keys stay.
  log_.clear();
  map_.load(nlohmann::json::array(), "next");
  EXPECT_TRUE(log_.contains("controls next: not a JSON object; the keys of mine stay in force"));
  EXPECT_EQ(map_.bindings().size(), 1u);
}

// Every key and pad button the shipped map binds is one the window reports.
TEST_F(ControlMapTest, TheShippedMapNamesOnlyKnownControls) {
  EXPECT_EQ(log_.count(LogLevel::Error), 0);
  for (const char* k : {"A", "Z", "0", "9", "F1", "F12", "Space", "LeftShift", "PadRB", "Back"})
    EXPECT_TRUE(ControlMap::knownControl(k)) << k;
  for (const char* k : {"F0", "F13", "F01", "a", "Spacebar", "", "PadLT"})
    EXPECT_FALSE(ControlMap::knownControl(k)) << k;
}

// A recording made in the window hears what the controls feed, so that a
// replay can feed the same.
TEST_F(ControlMapTest, WhatTheControlsFeedIsRecorded) {
  std::string file = makeTempDir() + "/controls.replay";
  ReplayRecorder rec;
  std::string err;
  ASSERT_TRUE(rec.open(file, ReplayStart{}, err)) << err;
  // The map's calls take no recorder, so what they feed reaches rec only while it is the active
  // one. It has to be unset before rec goes out of scope, and that happens ahead of the next
  // ASSERT, which could return early.
  ReplayRecorder::setActive(&rec);
  rec.beginFrame(0, 0, 0.02);
  press("Space");
  press("W");
  map_.axis("PadRT", 0.5f, in_);
  release("Space");
  rec.endFrame(0);
  ReplayRecorder::setActive(nullptr);
  ASSERT_TRUE(rec.finish(0, err)) << err;
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  const std::string text = s.str();
  // Each line only has to occur somewhere; their order is not checked. One press of Space feeds
  // both layers, and spaces inside a name are written as \s.
  for (const char* line :
       {"press virtual FireBullets", "press touch Fire", "axis virtual Vertical 1",
        "axis touch Xbox\\sR\\sTrigger 0.5", "release virtual FireBullets"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
}

}  // namespace
}  // namespace tw::test
