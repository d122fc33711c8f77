// Device input through the app's own path, in a real window under a virtual
// display: SDL events pushed into SDL's queue (fingers) and a game pad that
// SDL itself reports (a virtual joystick mapped as a game controller) are
// read by the window's event pump and the app's input handling, and what
// reaches the game is checked there: the on-screen stick walks the player
// while a second finger fires, the pad's sticks, triggers, cross and buttons
// feed the names the game reads, its Back button opens the help overlay, and
// after the window changes size a finger on the stick's new base steers from
// there; the round controls are discs to the eye and to the finger.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "apps/twinform/App.h"
#include "engine/core/Reflection.h"
#include "engine/input/Input.h"
#include "engine/platform/DriverAllocations.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Engine.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Slider.h"
#include "engine/ui/UiEventSystem.h"
#include "engine/ui/VirtualJoystick.h"
#include "game/core/Variant.h"
#include "game/player/InputControl.h"
#include "game/player/PlaneController.h"
#include "game/player/PlayerController.h"
#include "support/EngineFixture.h"
#include "support/window/VirtualDisplay.h"

namespace tw::test {
namespace {

using Qen = game::Qen;

// The app's SDL window: the newest window of the process (the test's app
// has one; its drawing context may be SDL's or the window's own).
SDL_Window* appWindow() {
  SDL_Window* found = nullptr;
  for (Uint32 id = 1; id < 4096; ++id)
    if (SDL_Window* w = SDL_GetWindowFromID(id)) found = w;
  return found;
}

// A finger event as a touch screen would send it: window fractions from the
// top left, for a point given in drawable pixels from the bottom left.
void pushFinger(Uint32 type, SDL_FingerID finger, Vec2 at, const Window& w) {
  SDL_Event ev{};
  ev.type = type;
  ev.tfinger.touchId = 7;
  ev.tfinger.fingerId = finger;
  ev.tfinger.x = at.x / static_cast<float>(w.width());
  ev.tfinger.y = 1 - at.y / static_cast<float>(w.height());
  ev.tfinger.pressure = 1;
  if (SDL_Window* win = appWindow()) ev.tfinger.windowID = SDL_GetWindowID(win);
  ASSERT_EQ(SDL_PushEvent(&ev), 1) << SDL_GetError();
}

template <class C>
C* find(Engine& e, const char* type) {
  const TypeInfo* t = TypeRegistry::instance().find(type);
  if (!t) return nullptr;
  std::vector<Component*> all = e.findAll(t);
  return all.empty() ? nullptr : static_cast<C*>(all.front());
}

// A reflected field's value, as scenes and the runner see it.
nlohmann::json field(const Component* c, const char* name) {
  const FieldInfo* f = c && c->type() ? c->type()->findField(name) : nullptr;
  return f ? f->get(c) : nlohmann::json();
}

// The screen point at the centre of an element, found by path or by name.
Vec2 centreOf(Engine& e, const char* name) {
  GameObject* o = std::string_view(name).find('/') != std::string_view::npos ? e.findByPath(name)
                                                                             : e.findByName(name);
  EXPECT_NE(o, nullptr) << name;
  return o ? UiEvents::centreOf(*o) : Vec2{};
}

// Steps of a run by frame: each runs at the start of its frame, before the
// window's events are read.
using Steps = std::map<uint64_t, std::function<void(Engine&, Window&)>>;

// On a virtual display with no window manager the keyboard focus comes and
// goes as the display gets round to it, which a loaded machine can put in
// the middle of a run; the app rightly lets go of every finger and held
// control when its window loses the focus. What these tests check is the
// way of fingers and pads into the game, so the display's focus changes do
// not reach the app.
int dropFocusLoss(void*, SDL_Event* ev) {
  return ev->type == SDL_WINDOWEVENT && ev->window.event == SDL_WINDOWEVENT_FOCUS_LOST ? 0 : 1;
}

class DeviceInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (display_.name().empty()) GTEST_SKIP() << "no Xvfb (tools/setup.sh installs it)";
    Log::setStderr(false);
    // The app's window opens in this process, on the test's own display.
    setenv("DISPLAY", display_.name().c_str(), 1);
    dir_ = makeTempDir();
  }
  // Plays game one's play scene in a window, frames of 0.05 s, until `end`
  // seconds; the exit code.
  int play(const Steps& steps, double end, std::vector<std::string> extra = {},
           std::string_view scene = Qen::kPlayScene) {
    std::ofstream(dir_ + "/script.txt") << "at " << end << "\nquit\n";
    app_.setOutput([this](std::string_view line) { out_.emplace_back(line); });
    app_.setFrameHook([&steps](Engine& e, Window& w, uint64_t frame) {
      if (frame == 0) {
        // Set once the window's events run (SDL forgets the filter when
        // they stop); what was queued before goes through it too.
        SDL_SetEventFilter(dropFocusLoss, nullptr);
        SDL_FilterEvents(dropFocusLoss, nullptr);
      }
      auto it = steps.find(frame);
      if (it != steps.end()) it->second(e, w);
    });
    [[maybe_unused]] DriverAllocations drivers;
    std::vector<std::string> args = {"--data-dir",       dir_ + "/data", "--scene",
                                     std::string(scene), "--script",     dir_ + "/script.txt",
                                     "--frame-dt",       "0.05",         "--window",
                                     "1280x720",         "--setting",    "audio.backend=silent"};
    args.insert(args.end(), extra.begin(), extra.end());
    return app_.run(std::move(args));
  }
  std::string output() const {
    std::string s;
    for (const std::string& l : out_) s += l + "\n";
    return s;
  }
  bool said(std::string_view text) const {
    for (const std::string& l : out_)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

  VirtualDisplay display_;
  std::string dir_;
  app::App app_;
  std::vector<std::string> out_;
};

TEST_F(DeviceInputTest, FingersOnTheStickAndFireReachTheGameTogether) {
  Vec2 stick, fire;
  Vec3 start;
  bool checked = false;
  auto player = [](Engine& e) { return e.findWithTag("Player"); };
  auto in = [](Engine& e) -> InputLayer& { return e.input().virtualInput(); };
  Steps steps;
  steps[25] = [&](Engine& e, Window& w) {
    ASSERT_NE(player(e), nullptr);
    start = player(e)->transform().position();
    stick = centreOf(e, "Joystick");
    fire = centreOf(e, "Canvas/Controls/FireBullets");
    pushFinger(SDL_FINGERDOWN, 1, stick, w);
  };
  // The first finger pushes the stick fully forward, in four moves.
  for (int k = 1; k <= 4; ++k)
    steps[25 + static_cast<uint64_t>(k)] = [&, k](Engine&, Window& w) {
      pushFinger(SDL_FINGERMOTION, 1, stick + Vec2{0, 25.0f * static_cast<float>(k)}, w);
    };
  // A second finger holds fire while the first keeps the stick.
  steps[30] = [&](Engine&, Window& w) { pushFinger(SDL_FINGERDOWN, 2, fire, w); };
  steps[32] = [&](Engine& e, Window&) {
    EXPECT_NEAR(in(e).axisRaw("Vertical"), 1, 1e-4);
    EXPECT_NEAR(in(e).axisRaw("Horizontal"), 0, 1e-4);
    EXPECT_TRUE(in(e).button("FireBullets"));
    auto* pc = find<Component>(e, "QEN_PlayerController");
    ASSERT_NE(pc, nullptr);
    EXPECT_EQ(field(pc, "groundShooting"), true) << "the robot fires while the stick is held";
    // The knob follows the first finger to the edge of its range.
    GameObject* knob = e.findByName("Joystick");
    ASSERT_NE(knob, nullptr);
    EXPECT_NEAR(UiEvents::centreOf(*knob).y - stick.y,
                knob->getComponent<VirtualJoystick>()->movementRange, 1);
  };
  steps[39] = [&](Engine& e, Window& w) {
    Vec3 now = player(e)->transform().position();
    EXPECT_GT(std::hypot(now.x - start.x, now.z - start.z), 1.0f) << "the stick walks the robot";
    pushFinger(SDL_FINGERUP, 2, fire, w);
  };
  steps[40] = [&](Engine& e, Window& w) {
    EXPECT_FALSE(in(e).button("FireBullets"));
    EXPECT_NEAR(in(e).axisRaw("Vertical"), 1, 1e-4) << "the stick's finger still holds";
    pushFinger(SDL_FINGERUP, 1, stick + Vec2{0, 100}, w);
  };
  steps[41] = [&](Engine& e, Window&) {
    EXPECT_EQ(in(e).axisRaw("Vertical"), 0);
    EXPECT_EQ(field(find<Component>(e, "QEN_PlayerController"), "groundShooting"), false);
    checked = true;
  };
  ASSERT_EQ(play(steps, 2.25), 0) << output();
  EXPECT_TRUE(checked) << output();
}

TEST_F(DeviceInputTest, AVirtualPadFeedsSticksTriggersCrossAndHelp) {
  // SDL drops pad presses and stick moves while none of its windows has the
  // keyboard focus; on a virtual display with no window manager the focus
  // comes when the display gets round to it, which a loaded machine can put
  // after the frames below. What is checked here is the pad's way into the
  // game, not the focus.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  SDL_Joystick* pad = nullptr;
  int padIndex = -1;
  bool checked = false;
  auto touch = [](Engine& e) -> InputLayer& { return e.input().touch(); };
  auto virt = [](Engine& e) -> InputLayer& { return e.input().virtualInput(); };
  auto control = [](Engine& e) { return find<game::InputControlT<Qen>>(e, "QEN_InputControl"); };
  auto axis = [&](SDL_GameControllerAxis a, Sint16 v) {
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(pad, a, v), 0) << SDL_GetError();
  };
  auto button = [&](SDL_GameControllerButton b, bool down) {
    ASSERT_EQ(SDL_JoystickSetVirtualButton(pad, b, down ? 1 : 0), 0) << SDL_GetError();
  };
  Steps steps;
  steps[5] = [&](Engine&, Window&) {
    // A pad with every standard control, as the window's SDL sees a real one.
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = SDL_CONTROLLER_AXIS_MAX;
    d.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    d.name = "Test pad";
    padIndex = SDL_JoystickAttachVirtualEx(&d);
    ASSERT_GE(padIndex, 0) << SDL_GetError();
    if (!SDL_IsGameController(padIndex)) {
      // Older SDLs do not map virtual pads by themselves: map it as laid out.
      char guid[33];
      SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(padIndex), guid, sizeof guid);
      std::string mapping = std::string(guid) +
                            ",Test pad,a:b0,b:b1,x:b2,y:b3,back:b4,guide:b5,start:b6,leftstick:b7,"
                            "rightstick:b8,leftshoulder:b9,rightshoulder:b10,dpup:b11,dpdown:b12,"
                            "dpleft:b13,dpright:b14,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
                            "lefttrigger:a4,righttrigger:a5,";
      ASSERT_GE(SDL_GameControllerAddMapping(mapping.c_str()), 0) << SDL_GetError();
    }
    ASSERT_TRUE(SDL_IsGameController(padIndex));
    pad = SDL_JoystickOpen(padIndex);
    ASSERT_NE(pad, nullptr) << SDL_GetError();
    // Triggers at rest read the axis's lowest value.
    axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_JOYSTICK_AXIS_MIN);
    axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MIN);
  };
  steps[8] = [&](Engine& e, Window&) {
    ASSERT_TRUE(said("game pad connected: Test pad")) << output();
    EXPECT_EQ(touch(e).axisRaw("Xbox R Trigger"), 0);
    EXPECT_EQ(touch(e).axisRaw("Xbox L Trigger"), 0);
    axis(SDL_CONTROLLER_AXIS_LEFTX, SDL_JOYSTICK_AXIS_MAX);
    axis(SDL_CONTROLLER_AXIS_LEFTY, SDL_JOYSTICK_AXIS_MIN);  // pushed away: forward
    axis(SDL_CONTROLLER_AXIS_RIGHTX, SDL_JOYSTICK_AXIS_MIN);
    axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MAX);
    axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0);  // half way
    button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
    button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
  };
  steps[10] = [&](Engine& e, Window&) {
    struct Read {
      const char* layer;
      const char* name;
      float value;
    } reads[] = {
        {"virtual", "Horizontal", 1},      {"virtual", "Vertical", 1},
        {"touch", "Joystick Move X", 1},   {"touch", "Joystick Move Y", 1},
        {"touch", "Joystick Look X", -1},  {"touch", "Xbox R Trigger", 1},
        {"touch", "Xbox L Trigger", 0.5f}, {"touch", "Xbox Dpad X", 1},
        {"touch", "Xbox Dpad Y", -1},
    };
    for (const Read& r : reads) {
      InputLayer& l = std::string_view(r.layer) == "touch" ? touch(e) : virt(e);
      EXPECT_NEAR(l.axisRaw(r.name), r.value, 0.01f) << r.layer << "/" << r.name;
    }
    EXPECT_TRUE(virt(e).button("FireBullets"));
  };
  // The game's input adapter reads the touch layer's smoothed axes: held a
  // while, the sticks and the cross reach it.
  steps[18] = [&](Engine& e, Window&) {
    auto* ic = control(e);
    ASSERT_NE(ic, nullptr);
    EXPECT_TRUE(ic->fireHold);
    EXPECT_TRUE(ic->zoomHold);
    EXPECT_TRUE(ic->xboxDpadRightHold);
    EXPECT_TRUE(ic->xboxDpadDownHold);
    EXPECT_FALSE(ic->xboxDpadLeftHold);
    EXPECT_GT(ic->moveX, 0.5f);
    EXPECT_GT(ic->moveY, 0.5f);
    // Everything lets go; Back opens the help.
    for (auto a :
         {SDL_CONTROLLER_AXIS_LEFTX, SDL_CONTROLLER_AXIS_LEFTY, SDL_CONTROLLER_AXIS_RIGHTX})
      axis(a, 0);
    axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MIN);
    axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_JOYSTICK_AXIS_MIN);
    for (auto b : {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, SDL_CONTROLLER_BUTTON_DPAD_DOWN,
                   SDL_CONTROLLER_BUTTON_RIGHTSHOULDER})
      button(b, false);
    EXPECT_FALSE(app_.helpShown());
    button(SDL_CONTROLLER_BUTTON_BACK, true);
  };
  steps[20] = [&](Engine& e, Window&) {
    EXPECT_TRUE(app_.helpShown()) << "the pad's Back button shows the controls";
    for (const char* n : {"Horizontal", "Vertical"}) EXPECT_EQ(virt(e).axisRaw(n), 0) << n;
    for (const char* n :
         {"Joystick Look X", "Xbox R Trigger", "Xbox L Trigger", "Xbox Dpad X", "Xbox Dpad Y"})
      EXPECT_EQ(touch(e).axisRaw(n), 0) << n;
    EXPECT_FALSE(virt(e).button("FireBullets"));
    button(SDL_CONTROLLER_BUTTON_BACK, false);
  };
  steps[21] = [&](Engine&, Window&) { button(SDL_CONTROLLER_BUTTON_BACK, true); };
  steps[22] = [&](Engine&, Window&) { button(SDL_CONTROLLER_BUTTON_BACK, false); };
  steps[23] = [&](Engine&, Window&) {
    EXPECT_FALSE(app_.helpShown()) << "a second press hides them again";
    SDL_JoystickClose(pad);
    pad = nullptr;
    EXPECT_EQ(SDL_JoystickDetachVirtual(padIndex), 0) << SDL_GetError();
    checked = true;
  };
  ASSERT_EQ(play(steps, 1.5), 0) << output();
  EXPECT_TRUE(checked) << output();
  if (pad) SDL_JoystickClose(pad);
}

// A key as the keyboard sends it, into the app's window.
void pushKey(SDL_Keycode key, bool down) {
  SDL_Event ev{};
  ev.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  ev.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  ev.key.keysym.sym = key;
  if (SDL_Window* win = appWindow()) ev.key.windowID = SDL_GetWindowID(win);
  ASSERT_EQ(SDL_PushEvent(&ev), 1) << SDL_GetError();
}

bool hasLine(const std::vector<std::string>& lines, std::string_view line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(DeviceInputTest, GameTwosAirplaneFliesBombsAndLandsFromTheKeysAndTheHelpSaysSo) {
  using Zyr = game::Zyr;
  bool checked = false;
  auto slider = [](Engine& e) {
    return e.findByPath("PlayerRig/PlayerControls/AirplaneControls/AirThrottle")
        ->getComponent<Slider>();
  };
  auto bombs = [](Engine& e) {
    int n = 0;
    e.forEachObject([&](GameObject& o) { n += o.name() == "PlayerBomb" && !o.destroyMarked(); });
    return n;
  };
  int bombsBefore = 0;
  Steps steps;
  steps[4] = [&](Engine&, Window&) { pushKey(SDLK_h, true), pushKey(SDLK_h, false); };
  steps[6] = [&](Engine&, Window&) {
    // In the robot form: game two's T is the shark, Y the airplane; nothing
    // of the flying forms yet.
    const auto& help = app_.helpLines();
    EXPECT_TRUE(hasLine(help, "T / PadY: turn into the shark")) << testing::PrintToString(help);
    EXPECT_TRUE(hasLine(help, "Y / PadUp: turn into the plane"));
    EXPECT_TRUE(hasLine(help, "J / PadX: punch"));
    EXPECT_FALSE(hasLine(help, "LeftShift: throttle up"));
    EXPECT_FALSE(hasLine(help, "E / PadLB: drop bombs"));
    pushKey(SDLK_y, true);
  };
  steps[7] = [&](Engine&, Window&) { pushKey(SDLK_y, false); };
  // The airplane arrives 1.4 s on, its robot button 2 s later.
  steps[80] = [&](Engine& e, Window&) {
    auto* plane = find<game::PlaneControllerT<Zyr>>(e, "ZYR_PlaneController");
    ASSERT_NE(plane, nullptr);
    ASSERT_TRUE(plane->enabled() && plane->isAirPlaneMode);
    const auto& help = app_.helpLines();
    EXPECT_TRUE(hasLine(help, "LeftShift: throttle up")) << testing::PrintToString(help);
    EXPECT_TRUE(hasLine(help, "E / PadLB: drop bombs"));
    EXPECT_TRUE(hasLine(help, "R / PadRS: back to the robot"));
    EXPECT_FALSE(hasLine(help, "J / PadX: punch"));
    EXPECT_FALSE(hasLine(help, "T / PadY: turn into the shark"));
    EXPECT_EQ(slider(e)->value(), 0);
    pushKey(SDLK_LSHIFT, true);
  };
  steps[90] = [&](Engine& e, Window&) {
    pushKey(SDLK_LSHIFT, false);
    // Half a second of the key: half the throttle, and the airplane has it.
    EXPECT_NEAR(slider(e)->value(), 0.5f, 0.06f);
    auto* plane = find<game::PlaneControllerT<Zyr>>(e, "ZYR_PlaneController");
    EXPECT_NEAR(plane->throttle(), slider(e)->value(), 1e-5f);
    bombsBefore = bombs(e);
    pushKey(SDLK_e, true);
  };
  steps[91] = [&](Engine&, Window&) { pushKey(SDLK_e, false); };
  steps[93] = [&](Engine& e, Window&) {
    EXPECT_GT(bombs(e), bombsBefore) << "E drops the airplane's bombs";
    pushKey(SDLK_LCTRL, true);
  };
  steps[113] = [&](Engine& e, Window&) {
    pushKey(SDLK_LCTRL, false);
    EXPECT_EQ(slider(e)->value(), 0) << "the throttle goes down to its end and stays";
    pushKey(SDLK_r, true);
  };
  steps[114] = [&](Engine&, Window&) { pushKey(SDLK_r, false); };
  steps[150] = [&](Engine& e, Window&) {
    auto* robot = find<game::PlayerControllerT<Zyr>>(e, "ZYR_PlayerController");
    EXPECT_TRUE(robot->enabled()) << "R brought the robot back";
    checked = true;
  };
  ASSERT_EQ(play(steps, 7.7, {}, Zyr::kPlayScene), 0) << output();
  EXPECT_TRUE(checked) << output();
}

TEST_F(DeviceInputTest, AfterTheWindowChangesSizeTheStickSteersFromItsNewBase) {
  Vec2 before, base;
  bool checked = false;
  auto virt = [](Engine& e) -> InputLayer& { return e.input().virtualInput(); };
  Steps steps;
  steps[5] = [&](Engine& e, Window&) {
    before = centreOf(e, "Joystick");
    SDL_Window* win = appWindow();
    ASSERT_NE(win, nullptr);
    SDL_SetWindowSize(win, 720, 1000);
    // Waits (a while at most) for the display to take the new size; the
    // change stays queued for the window's own event pump.
    for (int i = 0; i < 400; ++i) {
      SDL_PumpEvents();
      int w = 0, h = 0;
      SDL_GetWindowSizeInPixels(win, &w, &h);
      if (w == 720 && h == 1000) break;
      SDL_Delay(5);
    }
  };
  steps[9] = [&](Engine& e, Window& w) {
    ASSERT_EQ(w.width(), 720);
    ASSERT_EQ(w.height(), 1000);
    base = centreOf(e, "Joystick");
    EXPECT_GT(std::fabs(base.x - before.x) + std::fabs(base.y - before.y), 5)
        << "the layout moved the stick";
    pushFinger(SDL_FINGERDOWN, 4, base, w);
  };
  steps[10] = [&](Engine&, Window& w) { pushFinger(SDL_FINGERMOTION, 4, base + Vec2{0, 30}, w); };
  steps[11] = [&](Engine& e, Window& w) {
    // Moved and then back on the new base's centre: a centred stick, its
    // knob where the layout put the base.
    EXPECT_NEAR(virt(e).axisRaw("Vertical"), 0.3f, 0.02f);
    pushFinger(SDL_FINGERMOTION, 4, base, w);
  };
  steps[12] = [&](Engine& e, Window& w) {
    EXPECT_NEAR(virt(e).axisRaw("Vertical"), 0, 0.02f);
    EXPECT_NEAR(virt(e).axisRaw("Horizontal"), 0, 0.02f);
    Vec2 knob = centreOf(e, "Joystick");
    EXPECT_NEAR(knob.x, base.x, 1.5f);
    EXPECT_NEAR(knob.y, base.y, 1.5f);
    pushFinger(SDL_FINGERMOTION, 4, base + Vec2{-40, 0}, w);
  };
  steps[13] = [&](Engine& e, Window& w) {
    EXPECT_NEAR(virt(e).axisRaw("Horizontal"), -0.4f, 0.02f);
    EXPECT_NEAR(centreOf(e, "Joystick").x, base.x - 40, 1.5f);
    pushFinger(SDL_FINGERUP, 4, base + Vec2{-40, 0}, w);
  };
  steps[14] = [&](Engine& e, Window&) {
    Vec2 knob = centreOf(e, "Joystick");
    EXPECT_NEAR(knob.x, base.x, 1.5f) << "let go, the knob rests on the new base";
    EXPECT_NEAR(knob.y, base.y, 1.5f);
    EXPECT_EQ(virt(e).axisRaw("Horizontal"), 0);
    checked = true;
  };
  ASSERT_EQ(play(steps, 1), 0) << output();
  EXPECT_TRUE(checked) << output();
}

// The round controls: drawn as discs (the corners of their rectangles show
// the scene behind), and a finger in such a corner presses nothing.
TEST_F(DeviceInputTest, RoundControlsAreDiscsToTheEyeAndToTheFinger) {
  struct Control {
    const char* path;
    UiRect rect;  // on the screen, from the bottom left
  };
  Control controls[] = {{"Canvas/Controls/FireBullets", {}},
                        {"PlayerRig/PlayerControls/RobotControls/Joystick", {}},
                        {"PlayerRig/PlayerControls/RobotControls/KickButton", {}}};
  bool checked = false;
  auto virt = [](Engine& e) -> InputLayer& { return e.input().virtualInput(); };
  Steps steps;
  steps[12] = [&](Engine& e, Window& w) {
    for (Control& c : controls) {
      GameObject* o = e.findByPath(c.path);
      ASSERT_NE(o, nullptr) << c.path;
      Vec3 corners[4];
      o->getComponent<RectTransform>()->worldCorners(corners);
      c.rect = {{corners[0].x, corners[0].y},
                {corners[2].x - corners[0].x, corners[2].y - corners[0].y}};
    }
    const UiRect& fire = controls[0].rect;
    pushFinger(SDL_FINGERDOWN, 5, fire.min + fire.size * 0.06f, w);  // the lower left corner
  };
  steps[13] = [&](Engine& e, Window& w) {
    EXPECT_FALSE(virt(e).button("FireBullets")) << "a finger beside the disc";
    pushFinger(SDL_FINGERUP, 5, controls[0].rect.min + controls[0].rect.size * 0.06f, w);
    pushFinger(SDL_FINGERDOWN, 6, controls[0].rect.min + controls[0].rect.size * 0.2f, w);
  };
  steps[14] = [&](Engine& e, Window& w) {
    EXPECT_TRUE(virt(e).button("FireBullets")) << "a finger on the disc, off its centre";
    pushFinger(SDL_FINGERUP, 6, controls[0].rect.min + controls[0].rect.size * 0.2f, w);
    checked = true;
  };
  std::string png = dir_ + "/controls.png";
  ASSERT_EQ(play(steps, 1, {"--screenshot-at", "0.5", png}), 0) << output();
  ASSERT_TRUE(checked) << output();

  std::ifstream in(png, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::string err;
  auto shot = Texture::decode("controls.png", bytes.str(), err);
  ASSERT_NE(shot, nullptr) << err;
  auto rgb = [&](Vec2 p) {
    uint32_t v = shot->pixel(static_cast<int>(p.x), shot->height() - 1 - static_cast<int>(p.y));
    return std::array<int, 3>{static_cast<int>(v >> 24), static_cast<int>((v >> 16) & 255),
                              static_cast<int>((v >> 8) & 255)};
  };
  auto apart = [](std::array<int, 3> a, std::array<int, 3> b) {
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
  };
  for (const Control& c : controls) {
    SCOPED_TRACE(c.path);
    // On the disc, left of the icon and the knob's centre; in a corner of
    // the rectangle; and just outside the rectangle, beside that corner.
    auto face = rgb(c.rect.min + Vec2{c.rect.size.x * 0.2f, c.rect.size.y * 0.5f});
    auto corner = rgb(c.rect.min + c.rect.size * 0.05f);
    auto outside = rgb(c.rect.min - Vec2{4, 4});
    EXPECT_GT(apart(face, corner), 60) << "the face is drawn, the corner shows what is behind";
    EXPECT_LT(apart(corner, outside), 60) << "the corner looks like the scene beside it";
  }
}

// More events than a frame takes reach the game over the next frames, none
// of them lost: every finger move pushed in one frame is in the recording of
// what reached the game.
TEST_F(DeviceInputTest, AFloodOfEventsInOneFrameIsHandledOverTheNextFramesWhole) {
  constexpr int kMoves = 700;
  Steps steps;
  steps[25] = [&](Engine&, Window& w) {
    Vec2 at{w.width() * 0.5f, w.height() * 0.6f};
    pushFinger(SDL_FINGERDOWN, 1, at, w);
    for (int k = 1; k <= kMoves; ++k)
      pushFinger(SDL_FINGERMOTION, 1, at + Vec2{static_cast<float>(k % 40), 0}, w);
    pushFinger(SDL_FINGERUP, 1, at, w);
  };
  std::string rec = dir_ + "/flood.replay";
  ASSERT_EQ(play(steps, 3, {"--record", rec}), 0) << output();
  std::ifstream in(rec);
  std::string line;
  int moves = 0, downs = 0, ups = 0;
  while (std::getline(in, line)) {
    moves += line.rfind("pointer move 1 ", 0) == 0;
    downs += line.rfind("pointer down 1 ", 0) == 0;
    ups += line.rfind("pointer up 1 ", 0) == 0;
  }
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(moves, kMoves);
  EXPECT_EQ(ups, 1);
}

}  // namespace
}  // namespace tw::test
