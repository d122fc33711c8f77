/*
 * Declares two components that start a coroutine in onStart: one waits and then loads a scene, the
 * other types out a text with a tick for each character.
 */
#pragma once
// Timed scene changes and typed story texts.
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

template <class V>
class TextMoveT : public Component {
 public:
  Ref<Text> storyTextBox;
  std::string textContent;
  Ref<AudioSource> source;
  AssetRef<AudioClip> tick;

  void onStart() override;

  TW_REFLECT(TextMoveT, Component) {
    TW_FIELD(storyTextBox);
    TW_FIELD(textContent);
    TW_FIELD(source);
    TW_FIELD(tick);
  }
};

}  // namespace tw::game
