#include "engine/audio/AudioListener.h"

#include "engine/audio/AudioSystem.h"
#include "engine/runtime/Engine.h"

namespace tw {

void AudioListener::onEnable() {
  engine().system<AudioSystem>().setListener(this);
}

void AudioListener::onDisable() {
  if (auto* s = engine().findSystem<AudioSystem>()) s->clearListener(this);
}

}  // namespace tw
