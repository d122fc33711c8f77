#pragma once
// The runtime's frame and what it owns: the world of scenes and objects
// (engine/scene/World.h), time, delayed calls, routines, the services and
// the systems (physics, animation, sound, ...) that plug into the frame.
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "engine/core/CallScheduler.h"
#include "engine/core/RoutineRunner.h"
#include "engine/core/Time.h"
#include "engine/math/Random.h"
#include "engine/scene/ContentSource.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/World.h"

namespace tw {

class SceneLoadOperation;
class AssetDatabase;
class SettingsStore;
class AppSettings;
class Platform;
class Input;

// A system that takes part in the frame. Every hook is optional.
class EngineSystem {
 public:
  virtual ~EngineSystem() = default;
  // After the frame's input, before the before-first-frame hooks.
  virtual void onFrameBegin() {}
  // Inside each physics step, after every physics-step hook.
  virtual void onFixedStep() {}
  // After the every-frame hooks, before delayed calls.
  virtual void onAfterUpdate() {}
  // The animation phase, after delayed calls and routines.
  virtual void onAnimate() {}
  // After the after-frame hooks, before destructions.
  virtual void onLateFrame() {}
  // Objects about to be destroyed (whole subtrees, parents first).
  virtual void onDestroying(std::span<GameObject* const>) {}
};

class Engine {
 public:
  Engine();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine of this process; one at a time.
  static Engine& current();
  static bool exists();

  Time& time() { return time_; }
  Random& random() { return random_; }
  CallScheduler& calls() { return calls_; }
  RoutineRunner& routines() { return routines_; }
  AssetDatabase& assets() { return *assets_; }

  // ---- frames ----
  // Runs one frame that starts at `unscaledNow` after `realDt` seconds of real
  // time; `input` runs first (the frame's taps, host calls, runner commands).
  void runFrame(double unscaledNow, double realDt, const std::function<void()>& input = {});
  uint64_t frameCount() const { return frame_; }
  // True while runFrame runs.
  bool inFrame() const { return inFrame_; }
  // The frame that delayed calls and routines count from: the one running,
  // or between frames the last one run (before frame 0, one before it).
  uint64_t currentFrame() const { return inFrame_ ? frame_ : frame_ - 1; }
  // Runs `fn` on the main thread at the start of the next frame; any thread.
  void post(std::function<void()> fn);
  void addSystem(EngineSystem* s);
  void removeSystem(EngineSystem* s);
  // The engine's one system of type T, made (and added to the frame) on
  // first use and destroyed with the engine: `engine.system<PhysicsWorld>()`.
  template <class T>
  T& system() {
    for (auto& s : ownedSystems_)
      if (auto* t = dynamic_cast<T*>(s.get())) return *t;
    auto owned = std::make_unique<T>(*this);
    T& ref = *owned;
    ownedSystems_.push_back(std::move(owned));
    addSystem(&ref);
    return ref;
  }
  template <class T>
  T* findSystem() const {
    for (auto& s : ownedSystems_)
      if (auto* t = dynamic_cast<T*>(s.get())) return t;
    return nullptr;
  }

  // Observable happenings for the headless runner and tests ("sound",
  // "anim", "host", "ad", "open", "screen", ...). Emitters check
  // hasObservers() first so that nothing is built when nobody listens.
  using Observer = std::function<void(std::string_view type, const json& fields)>;
  int addObserver(Observer fn);
  void removeObserver(int id);
  bool hasObservers() const { return !observers_.empty(); }
  void emit(std::string_view type, const json& fields);

  // ---- the world: objects and scenes (engine/scene/World.h) ----
  World& world() { return *world_; }
  GameObject* createObject(std::string name, Transform* parent = nullptr) {
    return world_->createObject(std::move(name), parent);
  }
  GameObject* spawn(GameObject* templ, Vec3 position, Quat rotation, Transform* parent = nullptr) {
    return world_->spawn(templ, position, rotation, parent);
  }
  GameObject* spawn(GameObject* templ, Transform* parent = nullptr) {
    return world_->spawn(templ, parent);
  }
  GameObject* copyTree(GameObject* templ) { return world_->copyTree(templ); }
  void destroy(GameObject* object, double delay = 0) { world_->destroy(object, delay); }
  void destroy(Component* component, double delay = 0) { world_->destroy(component, delay); }
  void keepAcrossLoads(GameObject* object) { world_->keepAcrossLoads(object); }
  Component* findFirst(const TypeInfo* type, bool includeInactive = false) const {
    return world_->findFirst(type, includeInactive);
  }
  template <class T>
  T* findFirst(bool includeInactive = false) const {
    return static_cast<T*>(findFirst(typeOf<T>(), includeInactive));
  }
  std::vector<Component*> findAll(const TypeInfo* type, bool includeInactive = false) const {
    return world_->findAll(type, includeInactive);
  }
  GameObject* findByPath(std::string_view path) const { return world_->findByPath(path); }
  GameObject* findByName(std::string_view name) const { return world_->findByName(name); }
  GameObject* findWithTag(std::string_view tag) const { return world_->findWithTag(tag); }
  std::vector<GameObject*> findAllWithTag(std::string_view tag) const {
    return world_->findAllWithTag(tag);
  }
  void forEachObject(const std::function<void(GameObject&)>& fn,
                     bool includeInactive = true) const {
    world_->forEachObject(fn, includeInactive);
  }
  void setMainContent(std::unique_ptr<FolderSource> source) {
    world_->setMainContent(std::move(source));
  }
  void addContentSource(std::shared_ptr<ContentSource> source) {
    world_->addContentSource(std::move(source));
  }
  void removeContentSource(const ContentSource* source) { world_->removeContentSource(source); }
  const ContentSource* sourceOfScene(std::string_view name) const {
    return world_->sourceOfScene(name);
  }
  const std::vector<std::string>& buildList() const { return world_->buildList(); }
  std::vector<std::string> allSceneNames() const { return world_->allSceneNames(); }
  void setSceneNameResolver(std::function<std::string(std::string_view)> r) {
    world_->setSceneNameResolver(std::move(r));
  }
  std::string resolveSceneName(std::string_view name) const {
    return world_->resolveSceneName(name);
  }
  bool loadScene(std::string_view name) { return world_->loadScene(name); }
  bool loadScene(int buildIndex) { return world_->loadScene(buildIndex); }
  std::shared_ptr<SceneLoadOperation> loadSceneAsync(std::string_view name) {
    return world_->loadSceneAsync(name);
  }
  std::shared_ptr<SceneLoadOperation> loadSceneAsync(int buildIndex) {
    return world_->loadSceneAsync(buildIndex);
  }
  // Not from component hooks or routines: the caller's own object may be
  // gone when it returns; game code uses loadScene.
  bool loadSceneNow(std::string_view name) { return world_->loadSceneNow(name); }
  Scene* activeScene() const { return world_->activeScene(); }
  Scene* persistentScene() const { return world_->persistentScene(); }
  void addSceneListener(std::function<void(const Scene&)> fn) {
    world_->addSceneListener(std::move(fn));
  }
  const std::vector<std::unique_ptr<Scene>>& scenes() const { return world_->scenes(); }
  GameObject* templateByName(std::string_view name, std::string* err = nullptr) {
    return world_->templateByName(name, err);
  }

  // ---- services ----
  SettingsStore& prefs();
  AppSettings& settings();
  Platform& platform();
  Input& input();

 private:
  void runPosted();

  Time time_;
  Random random_;
  CallScheduler calls_;
  RoutineRunner routines_;
  std::unique_ptr<AssetDatabase> assets_;
  std::unique_ptr<SettingsStore> prefs_;
  std::unique_ptr<AppSettings> settings_;
  std::unique_ptr<Platform> platform_;
  std::unique_ptr<Input> input_;
  // After what it shares (the clocks, the schedulers, the assets).
  std::unique_ptr<World> world_;
  uint64_t frame_ = 0;
  bool inFrame_ = false;

  std::vector<EngineSystem*> systems_;
  std::vector<std::unique_ptr<EngineSystem>> ownedSystems_;
  std::vector<std::pair<int, Observer>> observers_;
  int nextObserver_ = 1;
  std::mutex postMutex_;
  std::vector<std::function<void()>> posted_;
  std::vector<std::function<void()>> postedRun_;
};

// Shorthands for components.
inline Time& gameTime() {
  return Engine::current().time();
}

}  // namespace tw
