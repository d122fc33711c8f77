#pragma once
// The legacy clip player: plays one clip at a time on its own object and its
// children, with no state machine. Root tracks set the object's own pose; a
// clip that does not loop stops at its end and keeps its last pose.
#include <memory>
#include <string_view>
#include <vector>

#include "engine/animation/AnimationPose.h"
#include "engine/scene/Component.h"

namespace tw {

class Animation : public Component {
 public:
  AssetRef<AnimationClip> clip;  // the default clip
  std::vector<AssetRef<AnimationClip>> clips;
  bool playAutomatically = true;
  float speed = 1;  // negative plays backwards from the end

  // The default clip (or the first of `clips`); false when there is none.
  bool play();
  // A clip of `clips` (or the default one) by name; false when there is none.
  bool play(std::string_view clipName);
  void stop();
  bool isPlaying() const { return playing_ != nullptr; }
  bool isPlayingClip(std::string_view clipName) const;
  void setPlaying(bool on);
  double time() const { return time_; }

  void animate(double dt);

  void onEnable() override;
  void onDisable() override;

  TW_REFLECT(Animation, Component) {
    TW_FIELD(clip);
    TW_FIELD(clips);
    TW_FIELD(playAutomatically);
    TW_FIELD(speed);
    TW_PROPERTY("isPlaying", isPlaying, setPlaying);
    r.op("play", static_cast<bool (Animation::*)()>(&Animation::play));
    TW_OP(stop);
  }

 private:
  friend class AnimationSystem;
  bool start(const std::shared_ptr<AnimationClip>& c);
  void warnOnce(std::string_view key, const std::string& text);

  std::shared_ptr<const AnimationClip> playing_;
  int binding_ = -1;
  double time_ = 0;
  double from_ = 0;
  AnimationPose pose_;
  std::vector<const ClipEvent*> events_;
  bool fresh_ = false;  // the clip's start events are due
  std::vector<std::string> warned_;
  bool needsBind_ = true;
  bool autoPlayPending_ = false;
  int systemSlot_ = -1;
};

}  // namespace tw
