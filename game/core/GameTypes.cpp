#include "game/core/GameTypes.h"

namespace tw {

void registerGameTypes() {}

}  // namespace tw
