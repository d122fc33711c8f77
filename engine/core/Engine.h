#pragma once
// The runtime's world and frame: scenes and their objects, the hooks of
// every component, time, delayed calls, routines, destruction and the
// systems (physics, animation, sound, ...) that plug into the frame.
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/CallScheduler.h"
#include "engine/core/RoutineRunner.h"
#include "engine/core/Time.h"
#include "engine/math/Random.h"
#include "engine/scene/ContentSource.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"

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

  // ---- objects ----
  GameObject* createObject(std::string name, Transform* parent = nullptr);
  // Copies a template (or any object) with its children and components.
  GameObject* spawn(GameObject* templ, Vec3 position, Quat rotation, Transform* parent = nullptr);
  GameObject* spawn(GameObject* templ, Transform* parent = nullptr);
  // A copy that is attached nowhere and not yet created (for loaders).
  GameObject* copyTree(GameObject* templ);
  // Takes effect at the end of the first frame whose clock reaches now + delay.
  void destroy(GameObject* object, double delay = 0);
  void destroy(Component* component, double delay = 0);
  void keepAcrossLoads(GameObject* object);

  // First live object (hierarchy order of the loaded scenes) with a
  // component of the type, active ones only unless asked.
  Component* findFirst(const TypeInfo* type, bool includeInactive = false) const;
  template <class T>
  T* findFirst(bool includeInactive = false) const {
    return static_cast<T*>(findFirst(typeOf<T>(), includeInactive));
  }
  std::vector<Component*> findAll(const TypeInfo* type, bool includeInactive = false) const;
  GameObject* findByPath(std::string_view path) const;
  GameObject* findByName(std::string_view name) const;
  GameObject* findWithTag(std::string_view tag) const;
  std::vector<GameObject*> findAllWithTag(std::string_view tag) const;
  // Visits every object of the loaded scenes depth first, roots in order.
  void forEachObject(const std::function<void(GameObject&)>& fn, bool includeInactive = true) const;

  // ---- scenes ----
  // The main content folder; its build.json is the build list.
  void setMainContent(std::unique_ptr<FolderSource> source);
  void addContentSource(std::shared_ptr<ContentSource> source);
  void removeContentSource(const ContentSource* source);
  const ContentSource* sourceOfScene(std::string_view name) const;
  const std::vector<std::string>& buildList() const { return buildList_; }
  std::vector<std::string> allSceneNames() const;
  // Maps names such as "MainMenu" onto a real scene name; set by the game.
  void setSceneNameResolver(std::function<std::string(std::string_view)> r) {
    nameResolver_ = std::move(r);
  }
  std::string resolveSceneName(std::string_view name) const;

  // Takes effect at the start of the next frame; false (and one error line)
  // when no such scene exists.
  bool loadScene(std::string_view name);
  bool loadScene(int buildIndex);
  // Reports progress from 0 to 1; replaces the scenes in the first frame
  // after it is done. Null when no such scene exists.
  std::shared_ptr<SceneLoadOperation> loadSceneAsync(std::string_view name);
  std::shared_ptr<SceneLoadOperation> loadSceneAsync(int buildIndex);
  // Loads a scene now, replacing the loaded ones (tests and start-up). Not
  // from component hooks or routines: the caller's own object may be gone when
  // it returns; game code uses loadScene.
  bool loadSceneNow(std::string_view name);
  Scene* activeScene() const { return active_; }
  Scene* persistentScene() const { return persistent_.get(); }
  // Called each time a scene becomes the active one.
  void addSceneListener(std::function<void(const Scene&)> fn) { sceneListeners_.push_back(std::move(fn)); }
  const std::vector<std::unique_ptr<Scene>>& scenes() const { return scenes_; }
  // Builds a template's prototype once; null (and one error line) on failure.
  GameObject* templateByName(std::string_view name, std::string* err = nullptr);

  // ---- services ----
  SettingsStore& prefs();
  AppSettings& settings();
  Platform& platform();
  Input& input();

  // ---- used by the scene model ----
  void onActiveChanged(GameObject& object);
  void refreshLive(Component& c);
  void createComponent(Component& c);
  void attachRoot(GameObject& object, Scene* scene);
  void detachRoot(GameObject& object);

 private:
  struct HookList {
    std::vector<Component*> items;
    size_t holes = 0;
  };
  struct PendingDestroy {
    Handle target;
    bool isComponent;
    double due;
  };
  struct PendingLoad {
    std::string name;
    std::shared_ptr<SceneLoadOperation> op;
    // The frame that asked, when asked inside one: a load asked during a
    // frame's input waits for the next frame like one asked by its hooks.
    uint64_t askedIn = kOutsideFrames;
  };
  static constexpr uint64_t kOutsideFrames = ~uint64_t{0};
  uint64_t askingFrame() const { return inFrame_ ? frame_ : kOutsideFrames; }

  void addHooks(Component& c);
  void removeHooks(Component& c);
  void compact(int which);
  void runHooks(int which, void (Component::*fn)());
  void runStarts();
  void runDestructions();
  void destroyNow(GameObject* object);
  void destroyComponentNow(Component* c);
  void propagateActive(GameObject& object, bool parentActive);
  void collectTree(GameObject* object, std::vector<GameObject*>& out);
  void runPosted();
  void completeSceneLoad();
  bool buildScene(std::string_view name, const ContentSource& source);
  // The first object of the loaded scenes, then the persistent one, in
  // hierarchy order, for which pred(object) holds; defined in Engine.cpp.
  template <class Pred>
  GameObject* firstObject(bool includeInactive, Pred pred) const;
  void unloadScenes();
  void advanceAsyncLoads();
  GameObject* cloneTree(GameObject* src, std::unordered_map<Object*, Object*>& map);

  Time time_;
  Random random_;
  CallScheduler calls_;
  RoutineRunner routines_;
  std::unique_ptr<AssetDatabase> assets_;
  std::unique_ptr<SettingsStore> prefs_;
  std::unique_ptr<AppSettings> settings_;
  std::unique_ptr<Platform> platform_;
  std::unique_ptr<Input> input_;
  uint64_t frame_ = 0;
  bool inFrame_ = false;

  HookList hooks_[3];  // every frame, physics step, after every frame
  std::vector<Ref<Component>> startQueue_;
  std::vector<PendingDestroy> destroys_;
  std::vector<EngineSystem*> systems_;
  std::vector<std::unique_ptr<EngineSystem>> ownedSystems_;
  std::vector<std::pair<int, Observer>> observers_;
  int nextObserver_ = 1;
  std::mutex postMutex_;
  std::vector<std::function<void()>> posted_;
  std::vector<std::function<void()>> postedRun_;

  std::vector<std::unique_ptr<Scene>> scenes_;
  Scene* active_ = nullptr;
  std::unique_ptr<Scene> persistent_;
  std::vector<std::function<void(const Scene&)>> sceneListeners_;
  std::vector<std::string> buildingTemplates_;
  std::vector<GameObject*> scratchTree_;
  std::unique_ptr<FolderSource> mainContent_;
  std::vector<std::shared_ptr<ContentSource>> sources_;
  std::vector<std::string> buildList_;
  std::function<std::string(std::string_view)> nameResolver_;
  std::unique_ptr<PendingLoad> pendingLoad_;
  std::vector<PendingLoad> asyncLoads_;
  struct TemplateEntry {
    const ContentSource* source;
    GameObject* root;
  };
  std::unordered_map<std::string, TemplateEntry> templates_;
};

// Shorthands for components.
inline Time& gameTime() { return Engine::current().time(); }

}  // namespace tw
