#pragma once
// The state machine an Animator runs, read from data:
//
//   { "parameters": [ { "name": "Shoot", "type": "flag", "default": false },
//                     { "name": "Dead", "type": "trigger" },
//                     { "name": "WalkSpeed", "type": "float" }, { "name": "Mode", "type": "int" }
//                     ],
//     "defaultState": "Idle",
//     "states": [ { "name": "Idle", "clip": "SoldierIdle",
//                   "transitions": [ { "to": "Walk", "duration": 0.2,
//                                      "conditions": [ { "param": "WalkSpeed", "mode": "greater",
//                                      "value": 0.1 } ] } ] },
//                 { "name": "Walk", "clip": "SoldierWalk", "speed": 1 },
//                 { "name": "Die", "clip": "SoldierDie", "transitions": [ { "to": "Idle",
//                 "exitTime": 1 } ] } ],
//     "anyState": [ { "to": "Die", "conditions": [ { "param": "Dead", "mode": "if" } ] } ],
//     "clips": { "SoldierIdle": { ...clip data... } } }
//
// Several layers: "layers": [ { "name", "weight", "defaultState", "states", "anyState" } ];
// without "layers" the top-level states form the only one. Later layers blend
// over earlier ones by their weight (the first always counts fully).
// A state's "clip" names a clip of "clips" or an AnimationClip asset of the
// same content source. A negative "speed" plays it backwards from its end;
// "speedParam" names a float parameter that multiplies the speed.
// Conditions: greater, less (numbers), equals, notEqual (numbers), if, ifNot
// (flags and triggers). A transition with "exitTime" (a fraction of the clip,
// checked once per loop when below 1) waits for it; "duration" is the
// cross-fade in seconds, "offset" the target's start as a fraction of its clip.
// Any-state transitions are checked first; "canTransitionToSelf" (default true)
// lets them restart the current state.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/animation/AnimationClip.h"
#include "engine/core/Asset.h"

namespace tw {

class AssetDatabase;

enum class ParamType { Flag, Trigger, Float, Int };
enum class ConditionMode { Greater, Less, Equals, NotEqual, If, IfNot };

struct AnimatorParameter {
  std::string name;
  ParamType type = ParamType::Float;
  float defaultFloat = 0;
  int defaultInt = 0;
  bool defaultBool = false;
};

struct TransitionCondition {
  int param = -1;
  ConditionMode mode = ConditionMode::If;
  float threshold = 0;
};

struct AnimatorTransition {
  int target = -1;  // state index in the layer
  std::vector<TransitionCondition> conditions;
  bool hasExitTime = false;
  double exitTime = 1;
  double duration = 0;
  double offset = 0;
  bool canTransitionToSelf = true;
};

struct AnimatorState {
  std::string name;
  std::shared_ptr<const AnimationClip> clip;  // null: the state holds the pose
  float speed = 1;
  int speedParam = -1;
  std::vector<AnimatorTransition> transitions;
};

struct AnimatorLayer {
  std::string name;
  float weight = 1;
  int defaultState = 0;
  std::vector<AnimatorState> states;
  std::vector<AnimatorTransition> anyState;

  int stateIndex(std::string_view name) const;
};

class AnimatorController : public Asset {
 public:
  static constexpr const char* kAssetKind = "AnimatorController";
  using Asset::Asset;

  // Clips not defined inside the data come from `db`'s current source (the
  // one being loaded) when there is one. Null (and `err`) when the data is not
  // a controller; smaller faults log a warning each and drop the piece.
  static std::shared_ptr<AnimatorController> fromJson(std::string name, const nlohmann::json& j,
                                                      AssetDatabase* db, std::string& err);

  const std::vector<AnimatorParameter>& parameters() const { return parameters_; }
  const std::vector<AnimatorLayer>& layers() const { return layers_; }
  int parameterIndex(std::string_view name) const;
  // Every distinct clip the states play, for binding and sizing event lists.
  const std::vector<std::shared_ptr<const AnimationClip>>& clips() const { return clips_; }
  size_t totalEvents() const { return totalEvents_; }

 private:
  std::vector<AnimatorParameter> parameters_;
  std::vector<AnimatorLayer> layers_;
  std::vector<std::shared_ptr<const AnimationClip>> clips_;
  size_t totalEvents_ = 0;
};

const char* paramTypeName(ParamType t);

}  // namespace tw
