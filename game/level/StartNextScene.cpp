#include "game/level/StartNextScene.h"

#include "engine/core/Engine.h"
#include "game/core/Format.h"
#include "game/core/Variant.h"

namespace tw::game {

template <class V>
Routine StartNextSceneT<V>::waitAndLoad() {
  co_await WaitSeconds{mPlaySceneInSeconds};
  engine().loadScene(mNextScene);
}

template <class V>
void TextMoveT<V>::onStart() {
  engine().time().setTimeScale(1);
  startRoutine(typeText(textContent));
}

template <class V>
Routine TextMoveT<V>::typeText(std::string t) {
  co_await WaitSeconds{0.02};
  for (size_t i = 0; i < t.size();) {
    size_t n = utf8Length(t, i);
    if (Text* box = storyTextBox.get()) box->text = box->text + t.substr(i, n);
    i += n;
    if (AudioSource* s = source.get()) s->playOneShot(tick);
    co_await WaitSeconds{0.02};
  }
}

template class StartNextSceneT<Qen>;
template class StartNextSceneT<Zyr>;
template class TextMoveT<Qen>;
template class TextMoveT<Zyr>;

}  // namespace tw::game
