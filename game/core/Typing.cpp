/*
 * Types a text into a box one UTF-8 sequence at a time.
 */
#include "game/core/Typing.h"

#include "game/core/Format.h"

namespace tw::game {

Routine typeOut(Ref<Text> box, std::string text, Ref<AudioSource> source, AssetRef<AudioClip> tick) {
  co_await WaitSeconds{0.02};
  for (size_t i = 0; i < text.size();) {
    size_t n = utf8Length(text, i);
    // The references are looked up again after each wait.
    if (Text* t = box.get()) t->text = t->text + text.substr(i, n);
    i += n;
    if (AudioSource* s = source.get()) s->playOneShot(tick);
    co_await WaitSeconds{0.02};
  }
}

}  // namespace tw::game
