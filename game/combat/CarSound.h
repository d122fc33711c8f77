#pragma once
// A car's engine sound: the pitch rises with its speed; a standing car plays
// the idle sound instead.
#include "engine/audio/AudioSource.h"
#include "engine/physics/Rigidbody.h"
#include "engine/scene/Component.h"

namespace tw::game {

template <class V>
class CarSoundT : public Component {
 public:
  Ref<GameObject> idleAudio;
  Ref<Rigidbody> rb;

  void onStart() override;
  void onUpdate() override;

  TW_REFLECT(CarSoundT, Component) {
    TW_FIELD(idleAudio);
    TW_FIELD(rb);
  }

 private:
  Ref<AudioSource> myAudio;
};

}  // namespace tw::game
