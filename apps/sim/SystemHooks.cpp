// Where the runner's generic commands meet other systems' components: add a
// mover or a field reader here when a system's component needs more than its
// reflected fields and operations.
#include "apps/sim/Runner.h"
#include "engine/animation/Animator.h"
#include "engine/physics/Rigidbody.h"

namespace tw::sim {

void Runner::installSystemHooks() {
  static bool done = false;
  if (done) return;
  done = true;

  // `move`/`moveto`: a physics body goes there at once and keeps its velocity.
  addMover("Rigidbody", [](Component& c, Vec3 p) {
    if (auto* body = dynamic_cast<Rigidbody*>(&c)) body->teleport(p);
  });

  // `get SEL Animator PARAM`: the animator's parameters read like fields.
  addFieldReader("Animator", [](const Component& c, std::string_view name) -> std::optional<json> {
    auto* animator = dynamic_cast<const Animator*>(&c);
    bool found = false;
    json v = animator ? animator->parameterValue(name, &found) : json();
    if (!found) return std::nullopt;
    return v;
  });
}

}  // namespace tw::sim
