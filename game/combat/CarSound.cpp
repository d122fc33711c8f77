#include "game/combat/CarSound.h"

#include "game/actors/Targets.h"
#include "game/core/Variant.h"

namespace tw::game {

template <class V>
void CarSoundT<V>::onStart() {
  myAudio = gameObject().template getComponent<AudioSource>();
  if (!rb)
    Log::error(gameObject().name() + ": CarSound has no body to measure; the sound stays as it is");
}

template <class V>
void CarSoundT<V>::onUpdate() {
  Rigidbody* body = rb.get();
  if (!body) return;
  float s = body->velocity().length();
  AudioSource* a = myAudio.get();
  if (s > 2) {
    if (a) {
      // Speed 10 gives a pitch of 1.3 and speed 20 gives 1.6; just above the threshold of 2 it is
      // about 1.06.
      a->pitch = s * 0.6f / 20 + 1;
      a->mute = false;
    }
    showObject(idleAudio, false);
  } else {
    showObject(idleAudio, true);
    if (a) a->mute = true;
  }
}

template class CarSoundT<Qen>;
template class CarSoundT<Zyr>;

}  // namespace tw::game
