/*
 * Holds the input state that other code can read as plain public fields, so readers need not touch
 * the input layer. onUpdate refreshes it, and whoever reads before that call in a frame sees the
 * previous frame's values. deadzone is the one public field that onUpdate never writes; it is the
 * setting that both sticks share. Private members carry the filtered sticks and the pad's last
 * directions.
 */
#pragma once
// A per-frame adapter from the touch-controls layer to plain fields: one flag
// per button, the movement and look sticks after a radial dead zone, the look
// amounts after an acceleration curve, and edge-detected pad flags.
#include "engine/math/Vector.h"
#include "engine/scene/Component.h"

namespace tw::game {

// No method body depends on V; it only gives each game its own component type.
template <class V>
class InputControlT : public Component {
 public:
  // Also true while the right trigger is pulled past 0.1, unlike firePress, which follows the Fire
  // button alone.
  bool fireHold = false;
  bool firePress = false;
  bool reloadPress = false;
  bool fireModePress = false;
  bool jumpHold = false;
  bool jumpPress = false;
  bool crouchHold = false;
  bool proneHold = false;
  bool sprintHold = false;
  bool zoomHold = false;
  bool zoomPress = false;
  bool leanLeftHold = false;
  bool leanRightHold = false;
  bool useHold = false;
  bool usePress = false;
  bool usePressUp = false;
  bool toggleCameraHold = false;
  // A press flag in spite of its ending: it comes from buttonDown, while toggleCameraHold follows
  // the held button.
  bool toggleCameraDown = false;
  bool grenadeHold = false;
  // Reports the button for deadzone aiming; it has no effect on the deadzone field below.
  bool deadzonePress = false;
  bool meleePress = false;
  bool flashlightPress = false;
  bool holsterPress = false;
  bool dropPress = false;
  bool bulletTimePress = false;
  bool helpPress = false;
  bool menuPress = false;
  bool pausePress = false;
  bool selectNextPress = false;
  bool selectPrevPress = false;
  bool selectGrenPress = false;
  bool selectWeap1Press = false;
  bool selectWeap2Press = false;
  bool selectWeap3Press = false;
  bool selectWeap4Press = false;
  bool selectWeap5Press = false;
  bool selectWeap6Press = false;
  bool selectWeap7Press = false;
  bool selectWeap8Press = false;
  bool selectWeap9Press = false;
  bool selectWeap0Press = false;
  float mouseWheel = 0;
  bool leftHold = false;
  bool rightHold = false;
  bool forwardHold = false;
  bool backHold = false;
  // -1, 0 or 1, with right and forward positive.
  float moveXButton = 0;
  float moveYButton = 0;
  // Meant as a fraction of full stick travel, from 0 to below 1. At 0 every push off centre
  // counts; at 1 or more both sticks read as zero.
  float deadzone = 0.25f;
  // Button and stick added together, so the value can go beyond 1 either way.
  float moveX = 0;
  float moveY = 0;
  // An amount for this frame, not a rate: the stick's share already includes the frame time, so
  // multiplying by it again would make turning depend on the frame rate.
  float lookX = 0;
  float lookY = 0;
  // Set by any non-zero axis value, without a threshold. Left and right are never both true, nor
  // are up and down.
  bool xboxDpadLeftHold = false;
  bool xboxDpadRightHold = false;
  bool xboxDpadUpHold = false;
  bool xboxDpadDownHold = false;
  // Goes true on the update where the pad first reads that direction and false on the next one if
  // the direction is kept.
  bool xboxDpadLeftPress = false;
  bool xboxDpadRightPress = false;
  bool xboxDpadUpPress = false;
  bool xboxDpadDownPress = false;

  void onUpdate() override;
  // The look stick's curve: the signed square of the stick, scaled so that a
  // full stick gives 1 a frame at 60 frames a second.
  float AccelerateInput(float input) const;
  // The radial dead zone of both sticks.
  Vec2 applyDeadzone(Vec2 stick) const;

  TW_REFLECT(InputControlT, Component) {
    TW_FIELD(fireHold);
    TW_FIELD(firePress);
    TW_FIELD(reloadPress);
    TW_FIELD(fireModePress);
    TW_FIELD(jumpHold);
    TW_FIELD(jumpPress);
    TW_FIELD(crouchHold);
    TW_FIELD(proneHold);
    TW_FIELD(sprintHold);
    TW_FIELD(zoomHold);
    TW_FIELD(zoomPress);
    TW_FIELD(leanLeftHold);
    TW_FIELD(leanRightHold);
    TW_FIELD(useHold);
    TW_FIELD(usePress);
    TW_FIELD(usePressUp);
    TW_FIELD(toggleCameraHold);
    TW_FIELD(toggleCameraDown);
    TW_FIELD(grenadeHold);
    TW_FIELD(deadzonePress);
    TW_FIELD(meleePress);
    TW_FIELD(flashlightPress);
    TW_FIELD(holsterPress);
    TW_FIELD(dropPress);
    TW_FIELD(bulletTimePress);
    TW_FIELD(helpPress);
    TW_FIELD(menuPress);
    TW_FIELD(pausePress);
    TW_FIELD(selectNextPress);
    TW_FIELD(selectPrevPress);
    TW_FIELD(selectGrenPress);
    TW_FIELD(selectWeap1Press);
    TW_FIELD(selectWeap2Press);
    TW_FIELD(selectWeap3Press);
    TW_FIELD(selectWeap4Press);
    TW_FIELD(selectWeap5Press);
    TW_FIELD(selectWeap6Press);
    TW_FIELD(selectWeap7Press);
    TW_FIELD(selectWeap8Press);
    TW_FIELD(selectWeap9Press);
    TW_FIELD(selectWeap0Press);
    TW_FIELD(mouseWheel);
    TW_FIELD(leftHold);
    TW_FIELD(rightHold);
    TW_FIELD(forwardHold);
    TW_FIELD(backHold);
    TW_FIELD(moveXButton);
    TW_FIELD(moveYButton);
    TW_FIELD(deadzone);
    // moveInput, lookInput and the four xbdp states are listed although they are private, so
    // reflection covers them too.
    TW_FIELD(moveInput);
    TW_FIELD(lookInput);
    TW_FIELD(moveX);
    TW_FIELD(moveY);
    TW_FIELD(lookX);
    TW_FIELD(lookY);
    TW_FIELD(xboxDpadLeftHold);
    TW_FIELD(xboxDpadRightHold);
    TW_FIELD(xboxDpadUpHold);
    TW_FIELD(xboxDpadDownHold);
    TW_FIELD(xboxDpadLeftPress);
    TW_FIELD(xboxDpadRightPress);
    TW_FIELD(xboxDpadUpPress);
    TW_FIELD(xboxDpadDownPress);
    TW_FIELD(xbdpLstate);
    TW_FIELD(xbdpRstate);
    TW_FIELD(xbdpUstate);
    TW_FIELD(xbdpDstate);
  }

 private:
  // Both sticks after the dead zone; lookInput is still without the acceleration curve, which is
  // applied only when lookX and lookY are built.
  Vec2 moveInput{};
  Vec2 lookInput{};
  // Whether the last update saw the pad in that direction. Press detection depends on them: were
  // xbdpRstate lost while right is held, the next update would report a second press.
  bool xbdpLstate = false;
  bool xbdpRstate = false;
  bool xbdpUstate = false;
  bool xbdpDstate = false;
};

}  // namespace tw::game
