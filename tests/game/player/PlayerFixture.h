#pragma once
// The player rig in its small test scene (ground, buildings, a wall, a step,
// a ramp and a sea volume), for one game's variant, stepped at 50 frames a
// second so that frames and physics steps line up.
#include <functional>
#include <string>

#include "engine/input/Input.h"
#include "engine/physics/Rigidbody.h"
#include "game/player/PlaneController.h"
#include "game/player/PlayerController.h"
#include "support/GameFixture.h"

namespace tw::test {

template <class V>
class PlayerFixture : public GameFixture {
 protected:
  void openRig() {
    setFrameDt(0.02);
    open(std::string("TestPlayer_") + std::string(V::kClassPrefix.substr(0, 3)));
  }
  GameObject* player() const { return find("PlayerRig/Player"); }
  game::PlayerControllerT<V>& robot() const {
    return *player()->template getComponent<game::PlayerControllerT<V>>();
  }
  game::PlaneControllerT<V>& plane() const {
    return *player()->template getComponent<game::PlaneControllerT<V>>();
  }
  Rigidbody& body() const { return *player()->template getComponent<Rigidbody>(); }
  InputLayer& input() const { return engine_->input().virtualInput(); }
  InputLayer& touch() const { return engine_->input().touch(); }
  std::string rigPath(std::string_view part) const { return "PlayerRig/" + std::string(part); }
  bool shown(std::string_view part) const { return active(rigPath(part)); }
  // A tap of a named button: down in one frame's input, up in the next's,
  // as the runner and the devices deliver them.
  void tap(std::string_view name) {
    std::string n(name);
    frameWith([&] { input().press(n); });
    frameWith([&] { input().release(n); });
  }
  void frameWith(const std::function<void()>& in) {
    engine_->runFrame(static_cast<double>(frame_) * dt_, dt_, in);
    ++frame_;
  }
  // A log line with exactly this text.
  bool logged(std::string_view text) const {
    for (auto& l : log_.lines())
      if (l.text == text) return true;
    return false;
  }
  // Starts the transformation into the shark form, by the game's own operation.
  void toShark() {
    if constexpr (game::isGameOne<V>) {
      robot().PlaneTransform();
    } else {
      robot().SharkTransform();
    }
  }
};

}  // namespace tw::test
