#pragma once
// Texts that type themselves out, as the mission dialog and the story do.
#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"
#include "engine/ui/Text.h"

namespace tw::game {

// Appends `text` to `box` one character (one UTF-8 sequence) at a time: a
// first wait of 0.02 s, then a character, a tick on `source` and another
// 0.02 s wait for each. A missing box or source skips its part.
Routine typeOut(Ref<Text> box, std::string text, Ref<AudioSource> source, AssetRef<AudioClip> tick);

}  // namespace tw::game
