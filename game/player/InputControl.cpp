#include "game/player/InputControl.h"

#include <cmath>

#include "engine/input/Input.h"
#include "engine/runtime/Engine.h"
#include "game/core/Variant.h"

namespace tw::game {

namespace {
// Replaces NaN and infinity with 0, so one bad axis reading can't spread through the sums built on
// it.
float finite(float v) {
  return std::isfinite(v) ? v : 0.0f;
}
}  // namespace

template <class V>
Vec2 InputControlT<V>::applyDeadzone(Vec2 stick) const {
  stick = {finite(stick.x), finite(stick.y)};
  float m = stick.length();
  // A centred stick (nothing to normalise) and a dead zone of the whole
  // range (nothing left to rescale into) both read as no input, never NaN.
  if (m < deadzone || m <= 0 || !(1 - deadzone > 0)) return {};
  // Keeps the direction and rescales the length so that it starts from 0 at the edge of the dead
  // zone instead of jumping. With deadzone 0.25, a length of 0.625 becomes 0.375 / 0.75 = 0.5, and
  // 1 stays 1.
  return stick / m * ((m - deadzone) / (1 - deadzone));
}

template <class V>
float InputControlT<V>::AccelerateInput(float input) const {
  float s = engine().time().smoothDeltaTime();
  // The 0.25 and the 4 cancel, leaving input * |input| * s * 60. At s = 1/60, 0.5 gives 0.25 and
  // -0.5 gives -0.25; at 1/30 both double, so the turn per second stays the same.
  return input * 0.25f * (std::fabs(input) * 4) * s * 60;
}

template <class V>
void InputControlT<V>::onUpdate() {
  InputLayer& in = engine().input().touch();
  leftHold = in.button("Left");
  rightHold = in.button("Right");
  forwardHold = in.button("Forward");
  backHold = in.button("Back");
  // Opposite buttons held together cancel to 0.
  moveXButton = leftHold && !rightHold ? -1.0f : (rightHold && !leftHold ? 1.0f : 0.0f);
  moveYButton = forwardHold && !backHold ? 1.0f : (backHold && !forwardHold ? -1.0f : 0.0f);

  moveInput = applyDeadzone({in.axis("Joystick Move X"), in.axis("Joystick Move Y")});
  lookInput = applyDeadzone({in.axis("Joystick Look X"), in.axis("Joystick Look Y")});
  // The sum is not clamped: Right held with the stick fully right gives 2.
  moveX = moveXButton + moveInput.x;
  moveY = moveYButton + moveInput.y;
  // The mouse skips both the dead zone and the curve, so it needs its own finite guard.
  lookX = finite(in.axisRaw("Mouse X")) + AccelerateInput(lookInput.x);
  lookY = finite(in.axisRaw("Mouse Y")) + AccelerateInput(lookInput.y);

  // A trigger counts as held above 0.1. It feeds only the hold flag; firePress and zoomPress below
  // follow the buttons alone.
  fireHold = in.axisRaw("Xbox R Trigger") > 0.1f || in.button("Fire");
  zoomHold = in.axisRaw("Xbox L Trigger") > 0.1f || in.button("Zoom");

  float padX = in.axis("Xbox Dpad X");
  if (padX > 0) {
    xboxDpadLeftHold = false;
    xboxDpadRightHold = true;
    xbdpLstate = false;
    // The old state must be read before the next line sets it. For padX of 0, 1, 1, 0 the right
    // press reads false, true, false, false. Clearing xbdpLstate makes a direct swing to the left
    // count as a new left press.
    xboxDpadRightPress = !xbdpRstate;
    xbdpRstate = true;
  } else {
    xboxDpadRightHold = false;
    if (padX < 0) {
      xboxDpadLeftHold = true;
      xbdpRstate = false;
      xboxDpadLeftPress = !xbdpLstate;
      xbdpLstate = true;
    } else {
      xboxDpadLeftHold = xboxDpadRightPress = xboxDpadLeftPress = false;
      xbdpLstate = xbdpRstate = false;
    }
  }
  // Same scheme as the X axis, with positive meaning up.
  float padY = in.axis("Xbox Dpad Y");
  if (padY > 0) {
    xboxDpadDownHold = false;
    xboxDpadUpHold = true;
    xbdpDstate = false;
    xboxDpadUpPress = !xbdpUstate;
    xbdpUstate = true;
  } else {
    xboxDpadUpHold = false;
    if (padY < 0) {
      xboxDpadDownHold = true;
      xbdpUstate = false;
      xboxDpadDownPress = !xbdpDstate;
      xbdpDstate = true;
    } else {
      xboxDpadDownHold = xboxDpadUpPress = xboxDpadDownPress = false;
      xbdpDstate = xbdpUstate = false;
    }
  }

  // From here on, button gives the held state, buttonDown the start of a press and buttonUp its
  // release. The names are lookup strings and must match the layer's own.
  mouseWheel = in.axis("Mouse Scroll Wheel");
  firePress = in.buttonDown("Fire");
  zoomPress = in.buttonDown("Zoom");
  reloadPress = in.buttonDown("Reload");
  fireModePress = in.buttonDown("Fire Mode");
  jumpHold = in.button("Jump");
  jumpPress = in.buttonDown("Jump");
  crouchHold = in.button("Crouch");
  proneHold = in.button("Prone");
  sprintHold = in.button("Sprint");
  leanLeftHold = in.button("Lean Left");
  leanRightHold = in.button("Lean Right");
  useHold = in.button("Use");
  usePress = in.buttonDown("Use");
  usePressUp = in.buttonUp("Use");
  toggleCameraHold = in.button("Toggle Camera");
  toggleCameraDown = in.buttonDown("Toggle Camera");
  grenadeHold = in.button("Throw Grenade");
  meleePress = in.buttonDown("Melee Attack");
  flashlightPress = in.buttonDown("Toggle Flashlight");
  holsterPress = in.buttonDown("Holster Weapon");
  dropPress = in.buttonDown("Drop Weapon");
  bulletTimePress = in.buttonDown("Bullet Time");
  deadzonePress = in.buttonDown("Toggle Deadzone Aiming");
  helpPress = in.buttonDown("Help");
  menuPress = in.buttonDown("Main Menu");
  pausePress = in.buttonDown("Pause");
  selectNextPress = in.buttonDown("Select Next Weapon");
  selectPrevPress = in.buttonDown("Select Previous Weapon");
  selectGrenPress = in.buttonDown("Select Next Grenade");
  selectWeap1Press = in.buttonDown("Select Weapon 1");
  selectWeap2Press = in.buttonDown("Select Weapon 2");
  selectWeap3Press = in.buttonDown("Select Weapon 3");
  selectWeap4Press = in.buttonDown("Select Weapon 4");
  selectWeap5Press = in.buttonDown("Select Weapon 5");
  selectWeap6Press = in.buttonDown("Select Weapon 6");
  selectWeap7Press = in.buttonDown("Select Weapon 7");
  selectWeap8Press = in.buttonDown("Select Weapon 8");
  selectWeap9Press = in.buttonDown("Select Weapon 9");
  selectWeap0Press = in.buttonDown("Select Weapon 0");
}

// A further variant needs its own line here, as the member bodies are not in the header.
template class InputControlT<Qen>;
template class InputControlT<Zyr>;

}  // namespace tw::game
