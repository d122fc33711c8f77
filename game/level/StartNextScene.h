#pragma once
// A timed scene change.
#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Routine.h"
#include "engine/scene/Component.h"
#include "engine/ui/Text.h"

namespace tw::game {

template <class V>
class StartNextSceneT : public Component {
 public:
  // Passed to loadScene as a number, not as a scene name.
  int mNextScene = 1;
  // Wait in seconds, counted from onStart.
  float mPlaySceneInSeconds = 6;

  void onStart() override { startRoutine(waitAndLoad()); }

  TW_REFLECT(StartNextSceneT, Component) {
    TW_FIELD(mNextScene);
    TW_FIELD(mPlaySceneInSeconds);
  }

 private:
  Routine waitAndLoad();
};

}  // namespace tw::game
