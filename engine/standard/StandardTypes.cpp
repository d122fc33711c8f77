#include "engine/runtime/EngineTypes.h"
#include "engine/standard/CharacterLocomotion.h"
#include "engine/standard/FloatingBar.h"
#include "engine/standard/FollowCamera.h"
#include "engine/standard/HitFlash.h"
#include "engine/standard/Minimap.h"
#include "engine/standard/MinimapItem.h"
#include "engine/standard/ScorePopups.h"
#include "engine/standard/TrafficCar.h"

namespace tw {

void registerStandardTypes() {
  TW_REGISTER(CharacterLocomotion);
  TW_REGISTER(CharacterLocomotionInput);
  TW_REGISTER(FollowCamera);
  TW_REGISTER(FloatingBar);
  TW_REGISTER(HitFlash);
  TW_REGISTER(MinimapItem);
  TW_REGISTER(Minimap);
  TW_REGISTER(ScorePopups);
  TW_REGISTER(TrafficCar);
}

}  // namespace tw
