#pragma once
// Runs an AnimatorController on its object: parameters set by name, states
// and their transitions, clips written to the object's children, animation
// events, root motion. Updated by the AnimationSystem in the frame's
// animation phase while enabled on an active object.
//
// Flags and numbers keep their values; a trigger stays set until a
// transition that tests it is taken, or it is reset. A float parameter named
// like a curve of the playing clips follows that curve (0 while none of them
// has it). Enabling the animator again restarts every layer in its default
// state, unless `keepStateOnDisable` is set; parameters keep their values.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/AnimationPose.h"
#include "engine/animation/AnimatorController.h"
#include "engine/scene/Component.h"

namespace tw {

class Animator : public Component {
 public:
  AssetRef<AnimatorController> controller;
  float speed = 1;
  // Root tracks and root speed curves move the object (unless a component on
  // it takes the motion in its root-motion hook); off, root tracks are pose.
  bool applyRootMotion = true;
  bool keepStateOnDisable = false;

  // ---- parameters ----
  void setBool(std::string_view name, bool value);
  void setFloat(std::string_view name, float value);
  void setInteger(std::string_view name, int value);
  void setTrigger(std::string_view name);
  void resetTrigger(std::string_view name);
  bool getBool(std::string_view name) const;  // triggers: whether set
  float getFloat(std::string_view name) const;
  int getInteger(std::string_view name) const;
  bool hasParameter(std::string_view name) const;
  // For the runner and tests: a flag, number or trigger's value as JSON.
  json parameterValue(std::string_view name, bool* found = nullptr) const;

  // ---- states ----
  // Jumps to a state now (the first layer that has it), at its start.
  void play(std::string_view state);
  void playInLayer(std::string_view state, int layer, float normalizedTime);
  // Fades from the current state to another over `duration` seconds.
  void crossFade(std::string_view state, float duration);
  std::string_view currentStateName(int layer = 0) const;
  bool isInState(std::string_view state, int layer = 0) const {
    return currentStateName(layer) == state;
  }
  bool isInTransition(int layer = 0) const;
  // Clip passes since the current state began (1.5: half way through the second).
  double normalizedTime(int layer = 0) const;
  int layerCount() const;
  float layerWeight(int layer) const;
  void setLayerWeight(int layer, float weight);  // the first layer always counts fully

  // ---- results of the last update ----
  // World-space move and turn the clips asked for in the last update.
  Vec3 deltaPosition() const { return deltaPosition_; }
  Quat deltaRotation() const { return deltaRotation_; }
  Vec3 velocity() const { return velocity_; }
  // A float curve of the playing clips by name; 0 (and *found false) if none.
  float curveValue(std::string_view name, bool* found = nullptr) const;

  // The animation phase of one frame: advance, write the pose, fire events,
  // then root motion. `dt` is the scaled frame time.
  void animate(double dt);

  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;

  TW_REFLECT(Animator, Component) {
    TW_FIELD(controller);
    TW_FIELD(speed);
    TW_FIELD(applyRootMotion);
    TW_FIELD(keepStateOnDisable);
    TW_OP(setTrigger);
    TW_OP(resetTrigger);
    TW_OP(play);
  }

 private:
  friend class AnimationSystem;
  struct Playing {
    int state = -1;
    int binding = -1;
    double time = 0;      // playing time: runs past the clip's ends
    double from = 0;      // where this frame's step began
    double progress = 0;  // clip passes since entering
    double progressBefore = 0;
  };
  struct LayerRun {
    Playing current;
    Playing next;
    bool fading = false;
    double fadeElapsed = 0;
    double fadeDuration = 0;
    float weight = 1;
  };
  struct ParamValue {
    float f = 0;
    int i = 0;
    bool b = false;
  };

  bool ready();
  void bindController();
  void bindPose();
  void restartLayers(bool collectStartEvents);
  // Index of a parameter of the wanted kind, or −1 after one warning.
  int writableParam(std::string_view name, ParamType want, const char* call);
  // The value to read: the live one, or the default before the first bind.
  const AnimatorParameter* readableParam(std::string_view name, int& index) const;
  void notify(std::string_view name, const json& value);
  template <class F>
  void warnOnce(std::string_view key, F&& text) const;
  float stateSpeed(const AnimatorState& s) const;
  void enter(int layer, Playing& p, int state, double normalizedOffset, bool collectStartEvents);
  void advance(const AnimatorLayer& layer, Playing& p, double dt);
  bool exitTimeReached(const AnimatorTransition& t, const AnimatorState& s, const Playing& p) const;
  bool conditionsHold(const AnimatorTransition& t) const;
  void takeTransitions(int layerIndex);
  void startTransition(int layerIndex, int target, double duration, double offset);
  void dispatchEvents();
  void fire(const ClipEvent& e);
  void rootMotion(double dt);
  int findState(std::string_view state, int layer) const;

  std::shared_ptr<const AnimatorController> bound_;
  std::vector<ParamValue> params_;
  std::vector<LayerRun> layers_;
  AnimationPose pose_;
  std::vector<const ClipEvent*> events_;
  std::vector<const ClipEvent*> firing_;
  std::vector<int> curveParam_;  // float parameter each pose curve drives, or −1
  mutable std::vector<std::string> warned_;
  bool needsRestart_ = true;
  bool needsBindPose_ = true;
  bool poseRootMotion_ = true;
  bool warnPaths_ = true;
  int systemSlot_ = -1;
  Vec3 deltaPosition_{};
  Quat deltaRotation_{};
  Vec3 velocity_{};
};

}  // namespace tw
