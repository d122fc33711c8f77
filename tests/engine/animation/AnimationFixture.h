#pragma once
// An engine with probes that record animation events and root-motion calls,
// and animators built from controller data written in the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/scene/GameObject.h"
#include "support/EngineFixture.h"

namespace tw::test {

struct Fired {
  uint64_t frame;  // 1 for the first frame run by the test
  std::string what;
  bool operator==(const Fired&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Fired& f) {
  return os << "{" << f.frame << ", " << f.what << "}";
}

inline std::vector<Fired>* gFired = nullptr;
inline uint64_t gFirstFrame = 0;

// Receives animation events: Mark(text), Step(), Hit(number).
class EventProbe : public Component {
 public:
  void Mark(std::string_view s) { note(std::string(s)); }
  void Step() { note("Step"); }
  void Hit(float f) { note("Hit " + std::to_string(f)); }
  void note(std::string s) {
    if (gFired) gFired->push_back({Engine::current().frameCount() + 1 - gFirstFrame, std::move(s)});
  }
  TW_REFLECT(EventProbe, Component) {
    TW_OP(Mark);
    TW_OP(Step);
    TW_OP(Hit);
  }
};

// Takes the root motion: counts calls per frame and moves by the animator's
// "WalkSpeed" like a walking soldier does.
class RootMotionProbe : public Component {
 public:
  bool walk = false;
  int calls = 0;
  int maxCallsInAFrame = 0;
  uint64_t lastFrame = ~0ull;
  int callsThisFrame = 0;
  Vec3 lastDelta{};
  void onRootMotion() override {
    ++calls;
    uint64_t f = Engine::current().frameCount();
    callsThisFrame = f == lastFrame ? callsThisFrame + 1 : 1;
    lastFrame = f;
    maxCallsInAFrame = std::max(maxCallsInAFrame, callsThisFrame);
    auto* a = gameObject().getComponent<Animator>();
    lastDelta = a->deltaPosition();
    if (walk)
      transform().setPosition(transform().position() +
                              transform().forward() *
                                  (a->getFloat("WalkSpeed") * gameTime().deltaTime()));
  }
  TW_REFLECT(RootMotionProbe, Component) { TW_FIELD(walk); }
};

class AnimationFixture : public EngineFixture {
 protected:
  AnimationFixture() {
    TW_REGISTER(EventProbe);
    TW_REGISTER(RootMotionProbe);
    gFired = &fired_;
    gFirstFrame = engine_->frameCount();
    setFrameDt(0.1);
  }
  ~AnimationFixture() override { gFired = nullptr; }

  static std::shared_ptr<AnimatorController> controllerFrom(const std::string& text) {
    std::string err;
    auto c = AnimatorController::fromJson("test", json::parse(text), nullptr, err);
    EXPECT_TRUE(c) << err;
    return c;
  }

  // An object "Rig" with children "Body/Arm" and "Flash", an event probe and
  // an animator running the controller.
  Animator* rig(const std::string& controllerText) {
    GameObject* root = engine_->createObject("Rig");
    GameObject* body = engine_->createObject("Body", &root->transform());
    engine_->createObject("Arm", &body->transform());
    engine_->createObject("Flash", &root->transform());
    root->addComponent<EventProbe>();
    auto* a = root->addComponent<Animator>();
    a->controller = controllerFrom(controllerText);
    return a;
  }

  Transform& part(Animator* a, const char* path) { return *a->transform().find(path); }

  std::vector<Fired> fired_;
};

// A one-state controller that plays `clip` (clip data) at `speed`.
inline std::string oneClip(const std::string& clip, float speed = 1,
                           const std::string& params = "[]") {
  return R"({"parameters": )" + params + R"(, "clips": {"C": )" + clip +
         R"(}, "states": [{"name": "S", "clip": "C", "speed": )" + std::to_string(speed) + "}]}";
}

}  // namespace tw::test
