// Controllers and clips read from content: asset kinds known to every engine,
// clips shared by name within a content source, faulty data warned about.
#include <gtest/gtest.h>

#include "engine/animation/Animation.h"
#include "engine/animation/Animator.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/AssetDatabase.h"
#include "tests/engine/animation/AnimationFixture.h"

namespace tw::test {
namespace {

// Writes small content folders, loads a scene from them and checks what the resulting components
// do or which messages the log holds. The scene is fixed: a Soldier with an Animator and a Car
// with an Animation, so a test varies just the controller and clip files passed to loadScene. That
// call must succeed before any object is looked up, since findByPath gives null when the load was
// refused. Faults are graded: a bad piece costs one warning and is left out, while a file of the
// wrong overall shape fails the scene load. Clip parsing is also tested directly through
// AnimationClip::fromJson, without a scene.
class AnimatorControllerTest : public AnimationFixture {
 protected:
  // Loads scene "S" of a content folder with the given extra files.
  bool loadScene(const std::string& assets,
                 std::vector<std::pair<std::string, std::string>> files) {
    files.push_back({"assets.json", assets});
    files.push_back({"scenes/S.json", R"({"objects": [
      {"name": "Soldier", "components": [{"type": "EventProbe"},
        {"type": "Animator", "fields": {"controller": {"asset": "Soldier"}}}],
       "children": [{"name": "Gun"}]},
      {"name": "Car", "components": [{"type": "Animation", "fields": {"clip": {"asset": "Wreck"}, "playAutomatically": false}}],
       "children": [{"name": "Roof"}]}]})"});
    // The new source has to be in place before the load, because both the scene and the assets it
    // names are found through it.
    engine_->setMainContent(std::make_unique<FolderSource>(writeContent(files)));
    return engine_->loadSceneNow("S");
  }
};

constexpr const char* kAssets = R"({
  "AnimatorController": {"Soldier": "anim/soldier.json"},
  "AnimationClip": {"Aim": "anim/aim.json", "Wreck": "anim/wreck.json"}})";

constexpr const char* kAimClip = R"({"length": 1, "loop": true,
  "tracks": [{"path": "Gun", "property": "position", "keys": [[0, [0, 0, 0]], [1, [0, 1, 0]]]}],
  "events": [{"time": 0.5, "op": "Step"}]})";

constexpr const char* kWreckClip = R"({"length": 0.5,
  "tracks": [{"path": "Roof", "property": "rotation", "keys": [[0, [0, 0, 0]], [0.5, [0, 0, 180]]]}]})";

TEST_F(AnimatorControllerTest, SceneNamesAControllerWhoseClipsAreAssetsOfTheSameSource) {
  ASSERT_TRUE(loadScene(kAssets, {{"anim/soldier.json", R"({
      "parameters": [{"name": "Shoot", "type": "flag"}],
      "states": [{"name": "Idle", "transitions": [{"to": "Aim", "conditions": [{"param": "Shoot", "mode": "if"}]}]},
                 {"name": "Aim", "clip": "Aim"}]})"},
                                  {"anim/aim.json", kAimClip},
                                  {"anim/wreck.json", kWreckClip}}))
      << (log_.lines().empty() ? "" : log_.lines().back().text);
  auto* a = engine_->findByPath("Soldier")->getComponent<Animator>();
  ASSERT_TRUE(a && a->controller);
  a->setBool("Shoot", true);
  // Frame 1 takes the transition and leaves Aim at time 0. Frames 2 to 6 add 5 × 0.1 s, which
  // gives y = 0.5 and reaches the event in frame 6.
  frames(6);  // enters Aim in the first frame, then 0.5 s
  EXPECT_NEAR(engine_->findByPath("Soldier/Gun")->transform().localPosition().y, 0.5f, 1e-4);
  EXPECT_EQ(fired_, (std::vector<Fired>{{6, "Step"}}));

  auto* car = engine_->findByPath("Car")->getComponent<Animation>();
  ASSERT_TRUE(car->clip);
  EXPECT_FALSE(car->isPlaying());
  EXPECT_TRUE(car->play());
  // Five frames of 0.1 s are exactly the clip's 0.5 s. The last key stays applied after the stop:
  // 180 degrees about z turns up from (0, 1, 0) to (0, -1, 0).
  frames(5);
  EXPECT_FALSE(car->isPlaying()) << "a clip that does not loop stops at its end";
  EXPECT_NEAR(engine_->findByPath("Car/Roof")->transform().up().y, -1, 1e-4)
      << "the roof has turned over";
}

TEST_F(AnimatorControllerTest, SmallFaultsWarnAndTheRestOfTheControllerWorks) {
  ASSERT_TRUE(loadScene(kAssets, {{"anim/soldier.json", R"({
      "parameters": [{"name": "Shoot", "type": "flag"}, {"name": "Shoot", "type": "float"}, {"name": "X", "type": "colour"}],
      "states": [{"name": "Idle", "transitions": [
                    {"to": "Aim", "conditions": [{"param": "Missing", "mode": "if"}]},
                    {"to": "Aim", "conditions": [{"param": "Shoot", "mode": "greater", "value": 1}]},
                    {"to": "Nowhere", "conditions": [{"param": "Shoot", "mode": "if"}]},
                    {"to": "Aim"},
                    {"to": "Aim", "conditions": [{"param": "Shoot", "mode": "if"}]}]},
                 {"name": "Aim", "clip": "NoSuchClip"}]})"},
                                  {"anim/aim.json", kAimClip},
                                  {"anim/wreck.json", kWreckClip}}));
  // Two parameters, four transitions and one clip were faulty.
  EXPECT_EQ(log_.count(LogLevel::Warning), 7);
  // A state whose clip is not found is kept without one, so Aim can still be entered at the end of
  // this test.
  EXPECT_TRUE(log_.contains("NoSuchClip"));
  auto* a = engine_->findByPath("Soldier")->getComponent<Animator>();
  EXPECT_TRUE(a->hasParameter("Shoot"));
  // No parameter has been set yet, so the transition with neither condition nor exit time would
  // show here if it had been kept.
  frames(2);
  EXPECT_EQ(a->currentStateName(), "Idle") << "no dropped transition fired";
  // Satisfies the one sound transition, the last in the list. It also shows that the first
  // declaration of Shoot, the flag, won over the later float of the same name.
  a->setBool("Shoot", true);
  frames();
  EXPECT_EQ(a->currentStateName(), "Aim");
}

// One unusable controller file. The name becomes part of the test's name, so it may hold just
// letters, digits and underscores.
struct BadFile {
  const char* name;
  const char* controller;
};

class BadControllerTest : public AnimatorControllerTest,
                          public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadControllerTest, SceneLoadFailsWithOneErrorAndChangesNothing) {
  EXPECT_FALSE(loadScene(kAssets, {{"anim/soldier.json", GetParam().controller},
                                   {"anim/aim.json", kAimClip},
                                   {"anim/wreck.json", kWreckClip}}));
  EXPECT_EQ(log_.count(LogLevel::Error), 1);
  EXPECT_TRUE(log_.contains("Soldier"));
  // The scene text itself is sound, yet Soldier must not exist: a controller that cannot be read
  // stops the load before the object can be found.
  EXPECT_EQ(engine_->findByPath("Soldier"), nullptr);
}

// The first text is not JSON at all, the second has a list as its root, and the last two are
// objects in which a list is expected but a number or an object stands.
INSTANTIATE_TEST_SUITE_P(
    Files, BadControllerTest,
    ::testing::Values(BadFile{"NotJson", "{ states: "}, BadFile{"NotAnObject", "[1, 2]"},
                      BadFile{"LayersNotAList", R"({"layers": 3})"},
                      BadFile{"StatesNotAList", R"({"states": {"Idle": {}}})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AnimatorControllerTest, ClipDataFaultsSkipThePieceAndKeepTheRest) {
  std::string err;
  auto clip = AnimationClip::fromJson("c", json::parse(R"({
      "tracks": [{"path": "A", "property": "colour", "keys": [[0, [1, 1, 1]]]},
                 {"path": "A", "property": "position", "keys": [[0, [1, 1]]]},
                 {"path": "A", "property": "position", "keys": [[-1, [1, 1, 1]]]},
                 {"path": "B", "property": "position", "keys": [[2, [0, 0, 0]], [0, [1, 1, 1]]]}],
      "curves": {"Bad": 3, "Good": [[0, 1], [3, 2]]},
      "events": [{"time": 1, "op": ""}, {"time": 1.5, "op": "Step", "arg": [1]}, {"time": 0.5, "op": "Step"}]})"),
                                      err);
  ASSERT_TRUE(clip) << err;
  // Three tracks go (unknown property, a position of two numbers, a negative key time), then the
  // curve that is a number, the event with an empty op and the event whose arg is a list: 3 + 1 +
  // 2 = 6.
  EXPECT_EQ(log_.count(LogLevel::Warning), 6);
  ASSERT_EQ(clip->tracks().size(), 1u);
  EXPECT_EQ(clip->tracks()[0].path, "B");
  EXPECT_EQ(clip->tracks()[0].keys.front().time, 0) << "keys are sorted by time";
  ASSERT_EQ(clip->curves().size(), 1u);
  ASSERT_EQ(clip->events().size(), 1u);
  // The latest times left are 2 in track B, 3 in curve Good and 0.5 in the event, so the length is
  // 3.
  EXPECT_DOUBLE_EQ(clip->length(), 3) << "without a length, the last key or event";

  // These faults reject the whole clip, unlike those above: a negative length, a loop that is not
  // a boolean, tracks that are not a list, and a root that is not an object.
  for (const char* bad : {R"({"length": -1})", R"({"loop": 1})", R"({"tracks": {}})", "7"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(AnimationClip::fromJson("c", json::parse(bad), err), nullptr);
    EXPECT_FALSE(err.empty());
  }
}

TEST_F(AnimatorControllerTest, EveryEngineKnowsTheAnimationAssetKinds) {
  EXPECT_TRUE(engine_->assets().hasKind(AnimatorController::kAssetKind));
  EXPECT_TRUE(engine_->assets().hasKind(AnimationClip::kAssetKind));
  // The first engine is gone before the second is built, so the second must register the kinds for
  // itself.
  engine_.reset();
  engine_ = std::make_unique<Engine>();
  EXPECT_TRUE(engine_->assets().hasKind(AnimatorController::kAssetKind));
}

}  // namespace
}  // namespace tw::test
