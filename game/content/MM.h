#pragma once
// The app menu: reports itself to the host and opens the store pages.
#include "engine/audio/AudioSource.h"
#include "engine/scene/Component.h"

namespace tw::game {

class MM : public Component {
 public:
  void onStart() override;
  void PlaySound();
  void MoreGames();
  void RateUs();

  TW_REFLECT(MM, Component) {
    TW_OP(PlaySound);
    TW_OP(MoreGames);
    TW_OP(RateUs);
  }

 private:
  Ref<AudioSource> myAudio;
};

}  // namespace tw::game
