#pragma once
// A typed story text.
#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/scene/Component.h"
#include "engine/ui/Text.h"

namespace tw::game {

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
