#pragma once
// Animation events reach every component on the animated object that has an
// operation of the event's name, disabled ones too.
#include "engine/animation/AnimationClip.h"

namespace tw {

class GameObject;

// False when no component on the object has the operation.
bool fireAnimationEvent(GameObject& object, const ClipEvent& event);

}  // namespace tw
