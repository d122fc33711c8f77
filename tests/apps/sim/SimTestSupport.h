#pragma once
// Shared pieces of the runner's tests: a probe component with one field of
// each kind and operations of each argument type, a tiny content folder, and
// a helper that runs the runner in-process and collects its lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/sim/Runner.h"
#include "engine/core/Log.h"
#include "engine/core/SettingsStore.h"
#include "engine/input/Input.h"
#include "engine/platform/HostLayer.h"
#include "engine/platform/Platform.h"
#include "engine/runtime/Engine.h"
#include "engine/runtime/EngineTypes.h"
#include "support/EngineFixture.h"

namespace tw::sim::test {

using json = nlohmann::json;

class SimProbe : public Component {
 public:
  int count = 0;
  float speed = 0.1f;
  double precise = 0.1;
  std::string label = "probe";
  Vec3 offset{0.1f, 0.2f, 0.3f};
  Color tint{1, 0.5f, 0.25f, 1};
  bool flag = false;
  Ref<GameObject> target;
  std::vector<Ref<GameObject>> items;
  // When set, the value stored under it is logged as the probe is created.
  std::string prefsKey;

  static inline int mark = 7;
  static inline Ref<SimProbe> instance;

  void onCreate() override {
    instance = this;
    if (!prefsKey.empty())
      Log::info("created with " + prefsKey + "=" +
                std::to_string(engine().prefs().getInt(prefsKey)));
  }
  void onUpdate() override {
    auto& in = engine().input();
    if (in.virtualInput().buttonDown("Fire")) Log::info("virtual Fire down");
    if (in.touch().buttonDown("Fire")) Log::info("touch Fire down");
    if (in.virtualInput().buttonUp("Fire")) Log::info("virtual Fire up");
    float h = in.virtualInput().axisRaw("Horizontal");
    if (h != lastAxis_) {
      lastAxis_ = h;
      Log::info("axis " + std::to_string(h) + " touch " +
                std::to_string(in.touch().axisRaw("Horizontal")));
    }
  }

  void Bump() { ++count; }
  void Add(int n) { count += n; }
  void Scale(float f) { speed *= f; }
  void Say(std::string text) { Log::info(text); }
  void Flag(bool on) { flag = on; }
  void Aim(GameObject* o) { target = o; }
  void Show(GameObject* o) { o->setActive(true); }
  void Hide(GameObject* o) { o->setActive(false); }
  // Passes the text to a host object as the game's sender does.
  void Send(std::string text) {
    if (auto host = HostLayer::create("com.android.boot.faker.AndroidHelper")) {
      host->invoke(text);
    } else {
      Log::error("no host");
    }
  }
  // Two-argument operations: a text and a flag; a text and an action kept
  // to run later.
  void Pair(std::string text, bool on) { Log::info(text + (on ? " on" : " off")); }
  void Keep(std::string text, std::function<void()> act) {
    Log::info("kept " + text);
    kept = std::move(act);
  }
  void RunKept() {
    if (kept) kept();
  }
  std::function<void()> kept;
  void Net() { Log::info(engine().platform().isNetworkReachable() ? "network on" : "network off"); }

  TW_REFLECT(SimProbe, Component) {
    TW_FIELD(count);
    TW_FIELD(speed);
    TW_FIELD(precise);
    TW_FIELD(label);
    TW_FIELD(offset);
    TW_FIELD(tint);
    TW_FIELD(flag);
    TW_FIELD(target);
    TW_FIELD(items);
    TW_FIELD(prefsKey);
    TW_STATIC(mark);
    TW_STATIC(instance);
    TW_OP(Bump);
    TW_OP(Add);
    TW_OP(Scale);
    TW_OP(Say);
    TW_OP(Flag);
    TW_OP(Aim);
    TW_OP(Show);
    TW_OP(Hide);
    TW_OP(Send);
    TW_OP(Net);
    TW_OP(Pair);
    TW_OP(Keep);
    TW_OP(RunKept);
  }

 private:
  float lastAxis_ = 0;
};

inline void registerProbe() {
  registerEngineTypes();
  TW_REGISTER(SimProbe);
}

// Root (probe, tag Player) with children A (probe) and B (probe, inactive);
// Other (tag Enemy) beside it. Root's probe points at B and lists A, B.
inline const char* kStartScene = R"({"objects": [
  {"name": "Root", "id": "root", "tag": "Player", "components": [
     {"type": "SimProbe", "fields": {"target": {"ref": "b"}, "items": [{"ref": "a"}, {"ref": "b"}]}}],
   "children": [
     {"name": "A", "id": "a", "components": [{"type": "SimProbe", "fields": {"label": "first"}}]},
     {"name": "B", "id": "b", "active": false,
      "components": [{"type": "SimProbe", "fields": {"label": "second"}}]}]},
  {"name": "Other", "id": "other", "tag": "Enemy", "position": [1, 2, 3]}
]})";

struct RunResult {
  int code = -1;
  std::vector<std::string> text;  // the lines as printed
  std::vector<json> lines;        // the same, parsed

  // Lines of a type (and, for values, of one `what`).
  std::vector<json> of(const std::string& type, const std::string& what = "") const {
    std::vector<json> out;
    for (auto& l : lines)
      if (l.value("type", "") == type && (what.empty() || l.value("what", "") == what))
        out.push_back(l);
    return out;
  }
  bool hasLog(const std::string& text) const {
    for (auto& l : lines)
      if (l.value("type", "") == "log" && l.value("text", "") == text) return true;
    return false;
  }
  const json* logLine(const std::string& text) const {
    for (auto& l : lines)
      if (l.value("type", "") == "log" && l.value("text", "") == text) return &l;
    return nullptr;
  }
};

// A temp folder with a content folder in it ("content/") and room for data.
class SimTest : public ::testing::Test {
 protected:
  SimTest() {
    Log::setStderr(false);
    registerProbe();
    root_ = tw::test::makeTempDir();
    writeFile("content/build.json", R"({"scenes": ["Start"]})");
    writeFile("content/scenes/Start.json", kStartScene);
    writeFile("content/scenes/Extra.json", R"({"objects": [{"name": "Lone"}]})");
  }
  ~SimTest() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
    Log::setStderr(true);
  }

  void writeFile(const std::string& rel, const std::string& text) {
    auto p = std::filesystem::path(root_) / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  std::string path(const std::string& rel) const {
    return (std::filesystem::path(root_) / rel).string();
  }

  // The runner in this process, with the content and data folders of this
  // test and a frame time of 0.1 s unless `args` say otherwise.
  RunResult run(const std::string& script, std::vector<std::string> args = {}) {
    RunResult r;
    std::vector<std::string> all = {"--content",  path("content"), "--data-dir",    path("data"),
                                    "--frame-dt", "0.1",           "--max-seconds", "30"};
    all.insert(all.end(), args.begin(), args.end());
    Runner runner([&](std::string_view line) { r.text.emplace_back(line); });
    runner.setScript(script);
    if (onReady_) runner.onReady(onReady_);
    r.code = runner.run(all);
    for (auto& t : r.text) r.lines.push_back(json::parse(t));
    return r;
  }

  std::string root_;
  std::function<void(Engine&)> onReady_;
};

}  // namespace tw::sim::test
