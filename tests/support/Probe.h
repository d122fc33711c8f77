#pragma once
// A component that writes "object:hook" lines for every hook it gets, with
// optional actions per hook, for tests of the frame's order.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Routine.h"
#include "engine/scene/GameObject.h"
#include "support/EngineFixture.h"

namespace tw::test {

class Probe : public Component {
 public:
  using Action = std::function<void(Probe&)>;

  // Reflected, for scene files and spawn copies.
  int counter = 0;
  std::string label;
  Ref<GameObject> target;
  Ref<Probe> peer;
  std::vector<Ref<GameObject>> list;
  TemplateRef prefab;

  // Run after the hook's line is written; an action may clear itself.
  Action onCreateDo, onEnableDo, onDisableDo, onStartDo, onFixedDo, onUpdateDo, onLateDo, onDestroyDo;

  void onCreate() override {
    hook("create", onCreateDo);
    hook(nullptr, everyCreate());
  }
  void onEnable() override { hook("enable", onEnableDo); }
  void onDisable() override { hook("disable", onDisableDo); }
  void onStart() override { hook("start", onStartDo); }
  void onFixedStep() override { hook("fixed", onFixedDo); }
  void onUpdate() override { hook("update", onUpdateDo); }
  void onLateUpdate() override { hook("late", onLateDo); }
  void onDestroy() override { hook("destroy", onDestroyDo); }

  // Operations called by name.
  void Tick();
  void Tock();
  // Asks for a Tick with no delay from inside its own call.
  void Relay();
  // Cancels the Ticks of its peer, or its own.
  void Hush();
  void Add(int n) { counter += n; }
  Routine Count(int n);

  static std::vector<std::string>& events();
  // Runs in every probe's created hook, after its own action (for probes that
  // scene files and spawns make).
  static Action& everyCreate();
  // Per-frame hooks write lines only when this is on (it is, by default).
  static bool& noteFrames();

  TW_REFLECT(Probe, Component) {
    TW_FIELD(counter);
    TW_FIELD(label);
    TW_FIELD(target);
    TW_FIELD(peer);
    TW_FIELD(list);
    TW_FIELD(prefab);
    TW_OP(Tick);
    TW_OP(Tock);
    TW_OP(Relay);
    TW_OP(Hush);
    TW_OP(Add);
    TW_OP(Count);
  }

 private:
  void hook(const char* what, const Action& a);
};

// An engine fixture with the probe registered and its line list cleared.
class ProbeFixture : public EngineFixture {
 protected:
  ProbeFixture();
  ~ProbeFixture() override;

  Probe* probe(const std::string& name, GameObject* parent = nullptr);
  // The lines written since the last take.
  std::vector<std::string> take();
};

}  // namespace tw::test
