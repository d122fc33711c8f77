#include "game/player/DestroyPlayer.h"

#include "game/core/Variant.h"

namespace tw::game {

template class DestroyPlayerT<Qen>;
template class DestroyPlayerT<Zyr>;

}  // namespace tw::game
