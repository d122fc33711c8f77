#pragma once
// The scene world: the loaded scenes and their objects, the lifetime of
// objects and components (created, enabled, started, destroyed), the lists
// of components whose hooks the frame runs, activity in the hierarchy,
// spawning and destroying, finding, templates and scene loading. The engine
// (engine/runtime/Engine.h) owns one and runs its parts in its frame; objects
// reach it through their own pointer (GameObject::world()).
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/math/Quat.h"
#include "engine/math/Vector.h"
#include "engine/scene/ContentSource.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"

namespace tw {

class AppSettings;
class AssetDatabase;
class CallScheduler;
class Engine;
class RoutineRunner;
class SceneLoadOperation;
class Time;

class World {
 public:
  // The clocks and schedulers it shares with the frame that runs it.
  World(Time& time, CallScheduler& calls, RoutineRunner& routines, AssetDatabase& assets);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // The engine that runs this world (for components' engine()); the
  // settings that bound scene loading; whoever hears of objects about to be
  // destroyed (whole subtrees, parents first).
  void setEngine(Engine* engine) { engine_ = engine; }
  Engine* engine() const { return engine_; }
  void setSettings(AppSettings* settings) { settings_ = settings; }
  AppSettings& settings() const { return *settings_; }
  void setDestroyListener(std::function<void(std::span<GameObject* const>)> fn) {
    onDestroying_ = std::move(fn);
  }
  Time& time() const { return time_; }
  CallScheduler& calls() const { return calls_; }
  RoutineRunner& routines() const { return routines_; }
  AssetDatabase& assets() const { return assets_; }

  // ---- the frame's parts, in the engine's order ----
  // The frame about to run, as the engine counts it.
  void beginFrame(uint64_t frame) {
    frame_ = frame;
    inFrame_ = true;
  }
  void endFrame() {
    ++frame_;
    inFrame_ = false;
  }
  // The frame that delayed calls and routines count from: the one running,
  // or between frames the last one run (before frame 0, one before it).
  uint64_t currentFrame() const { return inFrame_ ? frame_ : frame_ - 1; }
  // Replaces the scenes with a load asked for before this frame.
  void completeSceneLoad();
  // The before-first-frame hooks of the components that joined.
  void runStarts();
  enum Hooks { kEveryFrame, kPhysicsStep, kAfterEveryFrame };
  void runHooks(Hooks which, void (Component::*fn)());
  // The destructions due by the frame's clock.
  void runDestructions();
  // Every object goes (the engine's end): the scenes', then the persistent
  // ones; then, once nothing runs any more, the templates.
  void destroyAll();
  void dropTemplates();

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
  // Loads a scene now, replacing the loaded ones (tests and start-up).
  bool loadSceneNow(std::string_view name);
  Scene* activeScene() const { return active_; }
  Scene* persistentScene() const { return persistent_.get(); }
  // Called each time a scene becomes the active one.
  void addSceneListener(std::function<void(const Scene&)> fn) {
    sceneListeners_.push_back(std::move(fn));
  }
  const std::vector<std::unique_ptr<Scene>>& scenes() const { return scenes_; }
  // Builds a template's prototype once; null (and one error line) on failure.
  GameObject* templateByName(std::string_view name, std::string* err = nullptr);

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
  void destroyNow(GameObject* object);
  void destroyComponentNow(Component* c);
  void propagateActive(GameObject& object, bool parentActive);
  void collectTree(GameObject* object, std::vector<GameObject*>& out);
  bool buildScene(std::string_view name, const ContentSource& source);
  // The first object of the loaded scenes, then the persistent one, in
  // hierarchy order, for which pred(object) holds; defined in World.cpp.
  template <class Pred>
  GameObject* firstObject(bool includeInactive, Pred pred) const;
  void unloadScenes();
  GameObject* cloneTree(GameObject* src, std::unordered_map<Object*, Object*>& map);

  Time& time_;
  CallScheduler& calls_;
  RoutineRunner& routines_;
  AssetDatabase& assets_;
  Engine* engine_ = nullptr;
  AppSettings* settings_ = nullptr;
  std::function<void(std::span<GameObject* const>)> onDestroying_;
  uint64_t frame_ = 0;
  bool inFrame_ = false;

  HookList hooks_[3];  // every frame, physics step, after every frame
  std::vector<Ref<Component>> startQueue_;
  std::vector<PendingDestroy> destroys_;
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

}  // namespace tw
