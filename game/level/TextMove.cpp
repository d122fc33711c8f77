#include "game/level/TextMove.h"

#include "engine/runtime/Engine.h"
#include "game/core/Typing.h"
#include "game/core/Variant.h"

namespace tw::game {

template <class V>
void TextMoveT<V>::onStart() {
  engine().time().setTimeScale(1);
  startRoutine(typeOut(storyTextBox, textContent, source, tick));
}

template class TextMoveT<Qen>;
template class TextMoveT<Zyr>;

}  // namespace tw::game
