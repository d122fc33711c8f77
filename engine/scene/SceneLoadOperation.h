#pragma once
#include <string>

#include "engine/core/Routine.h"

namespace tw {

// An asynchronous scene load: progress moves by a fixed step each frame, so
// the number of frames a load takes does not depend on the machine.
class SceneLoadOperation : public PendingOperation {
 public:
  static constexpr float kStepPerFrame = 0.25f;

  bool isDone() const override { return done_; }
  float progress() const override { return progress_; }
  const std::string& sceneName() const { return name_; }

 private:
  friend class World;
  std::string name_;
  float progress_ = 0;
  bool done_ = false;
};

}  // namespace tw
