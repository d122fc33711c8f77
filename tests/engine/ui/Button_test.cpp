// Button clicks: who hears them, when they are refused, and scene-bound
// calls filled from scene files and carried by spawned copies.
#include <gtest/gtest.h>

#include "engine/ui/Button.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UiEventSystem.h"
#include "tests/engine/ui/UiFixture.h"

namespace tw::test {
namespace {

// Clicks go in through Button::click() or UiEvents::tap, and each test reads the outcome from
// local counters or from a UiProbe. Code listeners are lambdas added to onClick, while scene-bound
// calls are read from JSON and name a target, a component and an operation. Three tests load the
// same kBoundScene, whose calls all land on one UiProbe that records what it was given. The spawn
// test has its own small scene, and the bad-call cases build one around a single faulty entry and
// expect the load to fail.
class ButtonTest : public UiFixture {};

// Every refusing row turns off exactly one of the four switches, so a failing case points at the
// condition that was ignored.
struct ClickCase {
  const char* name;
  bool parentActive, selfActive, enabled, interactable, runs;
};

class ButtonClickTest : public ButtonTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(ButtonClickTest, ClickNeedsAnActiveInteractableButton) {
  const ClickCase& c = GetParam();
  GameObject* panel = makeCanvas("Panel");
  GameObject* o = makeElement("Play", panel, {100, 40});
  auto* b = o->addComponent<Button>();
  int runs = 0;
  // Added while everything is still active, so a count of 0 later means the click was refused and
  // not that the listener came too late.
  b->onClick.addListener([&] { ++runs; });
  panel->setActive(c.parentActive);
  o->setActive(c.selfActive);
  b->setEnabled(c.enabled);
  b->interactable = c.interactable;
  // The return value and the listener count must agree: click() reports whether the click was
  // accepted.
  EXPECT_EQ(b->click(), c.runs);
  EXPECT_EQ(runs, c.runs ? 1 : 0);
  // A tap on the object goes the same way.
  UiEvents::tap(*o);
  // The counter is not reset between the two ways in, so a live button has 1 run from click() and
  // 1 from the tap, 2 in all.
  EXPECT_EQ(runs, c.runs ? 2 : 0);
}

// The lambda turns the name field into the test's suffix. GoogleTest needs these to be unique and
// made of letters, digits or underscores, so keep to that when adding a row.
INSTANTIATE_TEST_SUITE_P(
    Cases, ButtonClickTest,
    ::testing::Values(ClickCase{"Live", true, true, true, true, true},
                      ClickCase{"HiddenParent", false, true, true, true, false},
                      ClickCase{"Hidden", true, false, true, true, false},
                      ClickCase{"Disabled", true, true, false, true, false},
                      ClickCase{"NotInteractable", true, true, true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ButtonTest, ListenersAccumulate) {
  GameObject* o = makeElement("Play", makeCanvas(), {100, 40});
  auto* b = o->addComponent<Button>();
  // Records names instead of a count, because the order of the calls is checked as well as their
  // number.
  std::vector<std::string> order;
  auto a = [&] { order.push_back("a"); };
  b->onClick.addListener(a);
  b->onClick.addListener([&] { order.push_back("b"); });
  b->onClick.addListener(a);  // the same one again runs again
  b->click();
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "a"}));
}

TEST_F(ButtonTest, ListenersChangedDuringAClickTakeEffectNextClick) {
  GameObject* o = makeElement("Play", makeCanvas(), {100, 40});
  auto* b = o->addComponent<Button>();
  int added = 0, second = 0;
  // Declared ahead of the first listener, which captures it by reference: the id is not known
  // until the second listener is added further down, but it is set by the time of the click.
  ListenerId secondId;
  b->onClick.addListener([&] {
    b->onClick.addListener([&] { ++added; });
    b->onClick.removeListener(secondId);
  });
  secondId = b->onClick.addListener([&] { ++second; });
  b->click();
  // The listener added during the first click waits for the next one, while the removal works at
  // once and stops a listener that had not run yet.
  EXPECT_EQ(added, 0);
  EXPECT_EQ(second, 0);  // removed before its turn
  b->click();
  // On the second click the listener added by the first one runs, and another is added that has to
  // wait again.
  EXPECT_EQ(added, 1);
  // The first listener plus the two it added, one per click. Removing secondId a second time took
  // nothing else away.
  EXPECT_EQ(b->onClick.listenerCount(), 3);
}

// Play covers each kind of argument: none, a whole number, a string, an object reference (to Play
// itself) and a float operation left without one. Throttle lists its value ahead of its range on
// purpose. The Value and Flag entries on the slider and toggle give no arg, so they receive the
// new value of the control.
const char* kBoundScene = R"({"objects": [
  {"name": "Probe", "id": "probe", "components": [{"type": "UiProbe"}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Play", "id": "play", "components": [
      {"type": "RectTransform", "fields": {"sizeDelta": [160, 40]}},
      {"type": "Image"},
      {"type": "Button", "fields": {"onClick": [
        {"target": {"ref": "probe"}, "component": "UiProbe", "operation": "Hit"},
        {"target": {"ref": "probe"}, "component": "UiProbe", "operation": "Add", "arg": 3},
        {"target": {"ref": "probe"}, "component": "UiProbe", "operation": "Say", "arg": "go"},
        {"target": {"ref": "probe"}, "component": "UiProbe", "operation": "Take",
         "arg": {"ref": "play"}},
        {"target": {"ref": "probe"}, "component": "UiProbe", "operation": "Value"}]}}]},
    {"name": "Throttle", "components": [
      {"type": "Slider", "fields": {"wholeNumbers": true, "value": 15.5, "minValue": 10,
        "maxValue": 20, "onValueChanged": [
          {"target": {"ref": "probe"}, "component": "UiProbe", "operation": "Value"}]}}]},
    {"name": "Sound", "components": [
      {"type": "Toggle", "fields": {"isOn": false, "onValueChanged": [
          {"target": {"ref": "probe"}, "component": "UiProbe", "operation": "Flag"}]}}]}]}]})";

TEST_F(ButtonTest, SceneBoundCallsRunByName) {
  loadScene(kBoundScene);
  auto* probe = engine_->findFirst<UiProbe>();
  auto* play = engine_->findByPath("Canvas/Play");
  ASSERT_TRUE(probe && play);
  probe->setEnabled(false);  // calls by name reach disabled components
  auto* b = play->getComponent<Button>();
  // Compared with the probe's hits inside the listener. On click 1 both must be 1 and on click 2
  // both must be 2, which fails if the listener runs before the Hit call.
  int codeRuns = 0;
  b->onClick.addListener([&] {
    ++codeRuns;
    EXPECT_EQ(probe->hits, codeRuns);  // scene-bound calls run first
  });
  ASSERT_TRUE(b->click());
  EXPECT_EQ(probe->hits, 1);
  EXPECT_EQ(probe->sum, 3);
  EXPECT_EQ(probe->said, "go");
  // The reference in arg was resolved to the live object, here the button's own.
  EXPECT_EQ(probe->taken.get(), play);
  // A float operation on a click without a value gets 0.
  EXPECT_EQ(probe->values, (std::vector<float>{0}));
  EXPECT_EQ(codeRuns, 1);
  b->click();
  // The arg written in the scene is passed again on each click: 3 + 3.
  EXPECT_EQ(probe->sum, 6);
}

TEST_F(ButtonTest, SceneBoundValueListenersHearTheNewValueButNotTheLoad) {
  loadScene(kBoundScene);
  auto* probe = engine_->findFirst<UiProbe>();
  auto* slider = engine_->findByPath("Canvas/Throttle")->getComponent<Slider>();
  auto* toggle = engine_->findByPath("Canvas/Sound")->getComponent<Toggle>();
  // The range comes before the value whatever the order in the file.
  EXPECT_FLOAT_EQ(slider->value(), 16);
  // Setting fields during a load is silent, even though the slider's value was rounded from 15.5
  // to 16 on the way.
  EXPECT_TRUE(probe->values.empty());
  EXPECT_TRUE(probe->flags.empty());
  slider->setValue(12.2f);
  // Below the minimum of 10, so listeners hear the clamped 10 and not the 0 passed in. The 12.2
  // before it is heard as 12.
  slider->setValue(0);
  // The scene starts the toggle at false, so this is a change and is heard once.
  toggle->setIsOn(true);
  EXPECT_EQ(probe->values, (std::vector<float>{12, 10}));
  EXPECT_EQ(probe->flags, (std::vector<bool>{true}));
}

TEST_F(ButtonTest, MissingTargetLogsAndGoesOn) {
  loadScene(kBoundScene);
  auto* play = engine_->findByPath("Canvas/Play");
  // Play stays alive with five calls whose target is gone.
  engine_->destroy(&engine_->findFirst<UiProbe>()->gameObject());
  // Lets the destruction finish before the log is cleared, so the errors counted below come from
  // the click alone.
  frames();
  log_.clear();
  int codeRuns = 0;
  play->getComponent<Button>()->onClick.addListener([&] { ++codeRuns; });
  play->getComponent<Button>()->click();
  EXPECT_EQ(codeRuns, 1);
  // Play has five scene-bound calls and each logs its own line. A failed call stops neither the
  // next one nor the code listener.
  EXPECT_EQ(log_.count(LogLevel::Error), 5);  // one line per call
  EXPECT_TRUE(log_.contains("missing reference: Button on Canvas/Play calls UiProbe.Hit"));
}

// Label and Go both lie under Row, so the copied call has to point at the copy's Label and not at
// the one the scene named.
TEST_F(ButtonTest, SpawnedCopyCallsItsOwnPartsAndDropsCodeListeners) {
  loadScene(R"({"objects": [
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Row", "id": "row", "children": [
        {"name": "Label", "id": "label", "components": [{"type": "UiProbe"}]},
        {"name": "Go", "components": [{"type": "Button", "fields": {"onClick": [
          {"target": {"ref": "label"}, "component": "UiProbe", "operation": "Hit"}]}}]}]}]}]})");
  GameObject* row = engine_->findByPath("Canvas/Row");
  int codeRuns = 0;
  row->transform().find("Go")->gameObject().getComponent<Button>()->onClick.addListener(
      [&] { ++codeRuns; });
  // The copy goes under the same parent as Row, next to the source.
  GameObject* copy = engine_->spawn(row, &row->transform().parent()->gameObject().transform());
  ASSERT_NE(copy, nullptr);
  copy->transform().find("Go")->gameObject().getComponent<Button>()->click();
  EXPECT_EQ(copy->transform().find("Label")->gameObject().getComponent<UiProbe>()->hits, 1);
  // Stays 0 if the reference was moved over to the copy. A call still aimed at the source would
  // count here.
  EXPECT_EQ(row->transform().find("Label")->gameObject().getComponent<UiProbe>()->hits, 0);
  // The lambda was added to the source's button at run time and is not carried over, unlike the
  // call from the scene.
  EXPECT_EQ(codeRuns, 0);
}

// The entry is raw JSON placed inside the onClick array, and why is a piece of the error text it
// must produce.
struct BadCall {
  const char* name;
  const char* entry;
  const char* why;
};

class ButtonBadCallTest : public ButtonTest, public ::testing::WithParamInterface<BadCall> {};

TEST_P(ButtonBadCallTest, SceneFailsWithOneLineNamingTheField) {
  const BadCall& c = GetParam();
  // Probe and Plain are valid and come before Go, so the entry is the one thing that can fail the
  // load. Plain is there for the case whose target exists but lacks the component.
  std::string scene = std::string(R"({"objects": [
    {"name": "Probe", "id": "probe", "components": [{"type": "UiProbe"}]},
    {"name": "Plain", "id": "plain"},
    {"name": "Go", "components": [{"type": "Button", "fields": {"onClick": [)") +
                      c.entry + "]}}]}]}";
  std::string dir = writeContent({{"scenes/Bad.json", scene}});
  // Makes the written folder the engine's content, which is how the name Bad leads to
  // scenes/Bad.json.
  engine_->setMainContent(std::make_unique<FolderSource>(dir));
  EXPECT_FALSE(engine_->loadSceneNow("Bad"));
  // Stops the test on any other count, since the checks below read the last log line and take it
  // to be this error.
  ASSERT_EQ(log_.count(LogLevel::Error), 1);
  const std::string& line = log_.lines().back().text;
  EXPECT_NE(line.find("Bad.json"), std::string::npos) << line;
  EXPECT_NE(line.find("Go"), std::string::npos) << line;
  EXPECT_NE(line.find("Button.onClick"), std::string::npos) << line;
  EXPECT_NE(line.find(c.why), std::string::npos) << line;
  // A failed load leaves nothing behind, not even the valid Probe listed before the broken button.
  EXPECT_EQ(engine_->findFirst<UiProbe>(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ButtonBadCallTest,
    ::testing::Values(
        BadCall{"UnknownType",
                R"({"target": {"ref": "probe"}, "component": "Nope", "operation": "Hit"})",
                "unknown component type Nope"},
        BadCall{"UnknownOperation",
                R"({"target": {"ref": "probe"}, "component": "UiProbe", "operation": "Jump"})",
                "no operation Jump"},
        BadCall{"TargetLacksComponent",
                R"({"target": {"ref": "plain"}, "component": "UiProbe", "operation": "Hit"})",
                "has no UiProbe"},
        BadCall{"DanglingTarget",
                R"({"target": {"ref": "gone"}, "component": "UiProbe", "operation": "Hit"})",
                "dangling reference"},
        BadCall{"NoTarget", R"({"component": "UiProbe", "operation": "Hit"})", "needs a target"},
        BadCall{"WrongArgType",
                R"({"target": {"ref": "probe"}, "component": "UiProbe", "operation": "Add",
                    "arg": "three"})",
                "whole number"},
        BadCall{"ArgForNoArgOperation",
                R"({"target": {"ref": "probe"}, "component": "UiProbe", "operation": "Hit",
                    "arg": 1})",
                "takes no argument"},
        BadCall{"UnknownKey",
                R"({"target": {"ref": "probe"}, "component": "UiProbe", "operation": "Hit",
                    "when": 1})",
                "unknown key"},
        BadCall{"NotAnObject", R"("Hit")", "expected a call"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tw::test
