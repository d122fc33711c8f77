#pragma once
// The game's registration list moved to game/GameTypes.h; this forward stays
// only while branches that include the old place are in flight.
#include "game/GameTypes.h"
