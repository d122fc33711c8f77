/*
 * Records component hooks and named calls as text lines in one static list, which the fixture
 * empties around a test and take() drains in between. Hooks pass through hook(), which writes the
 * line before it runs the action, so lines made by the action come after it.
 */
#include "support/Probe.h"

#include <utility>

namespace tw::test {

std::vector<std::string>& Probe::events() {
  static std::vector<std::string> e;
  return e;
}

Probe::Action& Probe::everyCreate() {
  static Action a;
  return a;
}

bool& Probe::noteFrames() {
  static bool on = true;
  return on;
}

void Probe::hook(const char* what, const Action& a) {
  if (what) {
    std::string_view w(what);
    bool perFrame = w == "fixed" || w == "update" || w == "late";
    // Only the three per-frame hooks can be silenced; their actions still run.
    if (!perFrame || noteFrames()) events().push_back(gameObject().name() + ":" + what);
  }
  // A copy, so that an action may clear or replace itself while it runs.
  if (!a) return;
  Action copy = a;
  copy(*this);
}

void Probe::Tick() {
  ++counter;
  events().push_back(gameObject().name() + ":Tick");
}

void Probe::Tock() { events().push_back(gameObject().name() + ":Tock"); }

void Probe::Relay() {
  events().push_back(gameObject().name() + ":Relay");
  // The new Tick is asked for while a named call is running, which shows when the engine runs
  // calls added midway.
  callLater("Tick", 0);
}

void Probe::Hush() {
  events().push_back(gameObject().name() + ":Hush");
  (peer ? peer.get() : this)->cancelCalls("Tick");
}

Routine Probe::Count(int n) {
  for (int i = 0; i < n; ++i) {
    // Counts before it waits, so Count(3) adds its third 1 after two waits, then waits once more
    // before it ends.
    ++counter;
    co_await NextFrame{};
  }
}

ProbeFixture::ProbeFixture() {
  TW_REGISTER(Probe);
  Probe::events().clear();
  Probe::noteFrames() = true;
  Probe::everyCreate() = nullptr;
}

ProbeFixture::~ProbeFixture() {
  // Hooks that run while the engine goes down must not reach the test's lambdas.
  engine_->forEachObject([](GameObject& o) {
    for (auto* p : o.getComponents<Probe>()) {
      p->onCreateDo = p->onEnableDo = p->onDisableDo = p->onStartDo = nullptr;
      p->onFixedDo = p->onUpdateDo = p->onLateDo = p->onDestroyDo = nullptr;
    }
  });
  Probe::everyCreate() = nullptr;
  // Taken down here, not in the base class, so that lines written by the last hooks are cleared
  // below.
  engine_.reset();
  Probe::events().clear();
}

Probe* ProbeFixture::probe(const std::string& name, GameObject* parent) {
  GameObject* o = engine_->createObject(name, parent ? &parent->transform() : nullptr);
  return o->addComponent<Probe>();
}

std::vector<std::string> ProbeFixture::take() { return std::exchange(Probe::events(), {}); }

}  // namespace tw::test
