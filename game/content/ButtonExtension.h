#pragma once
// Attaches click actions to buttons. Listeners only accumulate: each call
// adds one more, none is ever removed or replaced.
#include <functional>
#include <utility>

#include "engine/ui/Button.h"

namespace tw::game {

struct ButtonExtension {
  static void AddEventListener(Button& button, std::function<void()> onClick) {
    button.onClick.addListener(std::move(onClick));
  }
  // `param` is captured now, as it is at the time of the call.
  template <class P>
  static void AddEventListener(Button& button, P param, std::function<void(P)> onClick) {
    button.onClick.addListener([param = std::move(param), fn = std::move(onClick)] { fn(param); });
  }
};

}  // namespace tw::game
