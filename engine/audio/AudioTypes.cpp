/*
 * Registers the sound source and listener types, and hands over the function that registers the
 * audio asset kinds.
 */
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/AssetDatabase.h"
#include "engine/core/EngineTypes.h"

namespace tw {

void registerAudioTypes() {
  TW_REGISTER(AudioSource);
  TW_REGISTER(AudioListener);
  addAssetKindRegistration(registerAudioAssetKinds);
}

}  // namespace tw
