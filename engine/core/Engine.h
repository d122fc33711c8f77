#pragma once
// The engine moved up to engine/runtime/Engine.h; this forward stays only
// while branches that include the old place are in flight.
#include "engine/runtime/Engine.h"
