#include "game/level/StartNextScene.h"

#include "engine/runtime/Engine.h"
#include "game/core/Typing.h"
#include "game/core/Variant.h"

namespace tw::game {

template <class V>
Routine StartNextSceneT<V>::waitAndLoad() {
  co_await WaitSeconds{mPlaySceneInSeconds};
  engine().loadScene(mNextScene);
}

template class StartNextSceneT<Qen>;
template class StartNextSceneT<Zyr>;

}  // namespace tw::game
