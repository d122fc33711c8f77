#include "game/content/StartCalls.h"

namespace tw::game {

void StartCalls::onStart() {
  for (const PersistentCall& c : calls) c.invoke(this, nullptr);
}

}  // namespace tw::game
