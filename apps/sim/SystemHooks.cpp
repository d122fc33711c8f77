// Where the runner's generic commands meet other systems' components: add a
// mover or a field reader here when a system's component needs more than its
// reflected fields and operations.
#include "apps/sim/Runner.h"
#include "engine/animation/Animator.h"
#include "engine/physics/Rigidbody.h"
#include "engine/runtime/Engine.h"

namespace tw::sim {

namespace {

struct Hooks {
  std::vector<std::pair<std::string, Runner::MoveFn>> movers;
  std::vector<std::pair<std::string, Runner::FieldReadFn>> readers;
};

Hooks& hooks() {
  static Hooks h;
  return h;
}

}  // namespace

// ---- hooks ------------------------------------------------------------------

void Runner::addMover(std::string typeName, MoveFn fn) {
  hooks().movers.emplace_back(std::move(typeName), std::move(fn));
}

void Runner::addFieldReader(std::string typeName, FieldReadFn fn) {
  hooks().readers.emplace_back(std::move(typeName), std::move(fn));
}

std::optional<json> Runner::readExtraField(const Component& c, std::string_view name) {
  for (auto& [typeName, fn] : hooks().readers) {
    const TypeInfo* t = TypeRegistry::instance().find(typeName);
    if (t && c.type() && c.type()->isA(t))
      if (auto v = fn(c, name)) return v;
  }
  return std::nullopt;
}

void Runner::moveObject(GameObject& object, Vec3 position) {
  object.transform().setPosition(position);
  // Index loop: a hook may add components.
  for (size_t i = 0; i < object.components().size(); ++i) {
    Component* c = object.components()[i].get();
    for (auto& [typeName, fn] : hooks().movers) {
      const TypeInfo* t = TypeRegistry::instance().find(typeName);
      if (t && c->type() && c->type()->isA(t)) fn(*c, position);
    }
  }
}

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
