#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/runtime/EngineTypes.h"
#include "engine/scene/AssetDatabase.h"

namespace tw {

void registerAudioTypes() {
  TW_REGISTER(AudioSource);
  TW_REGISTER(AudioListener);
  addAssetKindRegistration(registerAudioAssetKinds);
}

}  // namespace tw
