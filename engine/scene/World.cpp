#include "engine/scene/World.h"

#include <algorithm>
#include <optional>

#include "engine/core/CallScheduler.h"
#include "engine/core/Log.h"
#include "engine/core/RoutineRunner.h"
#include "engine/core/Time.h"
#include "engine/math/Mathf.h"
#include "engine/scene/AssetDatabase.h"
#include "engine/scene/ContentJson.h"
#include "engine/scene/SceneBuilder.h"
#include "engine/scene/SceneLoadOperation.h"

namespace tw {
namespace {
class MapRemap : public RefRemap {
 public:
  explicit MapRemap(std::unordered_map<Object*, Object*>& m) : m_(m) {}
  Object* map(Object* o) override {
    auto it = m_.find(o);
    return it == m_.end() ? o : it->second;
  }

 private:
  std::unordered_map<Object*, Object*>& m_;
};
}  // namespace

World::World(Time& time, CallScheduler& calls, RoutineRunner& routines, AssetDatabase& assets)
    : time_(time), calls_(calls), routines_(routines), assets_(assets) {
  persistent_ = std::make_unique<Scene>();
  persistent_->name_ = "DontDestroyOnLoad";
  persistent_->persistent_ = true;
  for (auto& h : hooks_) h.items.reserve(1024);
  startQueue_.reserve(1024);
  destroys_.reserve(256);
  scratchTree_.reserve(256);
}

World::~World() {
  destroyAll();
  dropTemplates();
}

void World::destroyAll() {
  unloadScenes();
  // Destroy hooks may make new objects; those go too.
  while (!persistent_->roots_.empty()) destroyNow(persistent_->roots_.back());
}

void World::dropTemplates() {
  for (auto& [name, t] : templates_) delete t.root;
  templates_.clear();
}

// ---- hooks ------------------------------------------------------------------

void World::addHooks(Component& c) {
  uint32_t mask = c.type_ ? c.type_->hooks : 0;
  for (int w = 0; w < 3; ++w) {
    uint32_t bit = w == 0 ? kHookUpdate : (w == 1 ? kHookFixed : kHookLate);
    if ((mask & bit) && c.hookSlot_[w] < 0) {
      c.hookSlot_[w] = static_cast<int>(hooks_[w].items.size());
      hooks_[w].items.push_back(&c);
    }
  }
}

void World::removeHooks(Component& c) {
  for (int w = 0; w < 3; ++w) {
    if (c.hookSlot_[w] >= 0) {
      hooks_[w].items[static_cast<size_t>(c.hookSlot_[w])] = nullptr;
      ++hooks_[w].holes;
      c.hookSlot_[w] = -1;
    }
  }
}

void World::compact(int which) {
  auto& list = hooks_[which];
  if (!list.holes) return;
  size_t out = 0;
  for (size_t i = 0; i < list.items.size(); ++i) {
    if (Component* c = list.items[i]) {
      c->hookSlot_[which] = static_cast<int>(out);
      list.items[out++] = c;
    }
  }
  list.items.resize(out);
  list.holes = 0;
}

void World::runHooks(Hooks which, void (Component::*fn)()) {
  auto& items = hooks_[which].items;
  // Components that join during the pass wait for the next one.
  const size_t n = items.size();
  for (size_t i = 0; i < n; ++i) {
    if (Component* c = items[i]) (c->*fn)();
  }
  compact(which);
}

void World::runStarts() {
  const size_t n = startQueue_.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = startQueue_[i].get();
    if (!c) continue;
    c->startQueued_ = false;
    if (!c->live_ || c->started_) continue;
    c->started_ = true;
    c->onStart();
    if (c->live_) addHooks(*c);
  }
  startQueue_.erase(startQueue_.begin(), startQueue_.begin() + static_cast<long>(n));
}

void World::createComponent(Component& c) {
  if (c.created_ || c.destroyed_) return;
  c.created_ = true;
  c.onCreate();
  refreshLive(c);
}

void World::refreshLive(Component& c) {
  if (!c.gameObject_ || c.type_ == typeOf<Transform>()) return;
  GameObject& go = *c.gameObject_;
  bool want = c.created_ && c.enabled_ && !c.destroyed_ && go.activeInHierarchy_ && go.scene_;
  if (want == c.live_) return;
  c.live_ = want;
  if (want) {
    if (c.started_) {
      addHooks(c);
    } else if (!c.startQueued_) {
      c.startQueued_ = true;
      startQueue_.push_back(&c);
    }
    c.onEnable();
  } else {
    removeHooks(c);
    c.onDisable();
  }
}

void World::onActiveChanged(GameObject& object) {
  Transform* p = object.transform().parent();
  propagateActive(object, !p || p->gameObject().activeInHierarchy_);
}

void World::propagateActive(GameObject& o, bool parentActive) {
  bool now = o.activeSelf_ && parentActive && o.scene_ && !o.destroyed_;
  if (now == o.activeInHierarchy_) return;
  o.activeInHierarchy_ = now;
  // Deactivation stops the object's routines before any hook runs, so that a
  // hook that shows the object again starts from a clean slate.
  if (!now) routines_.stopAllOn(&o);
  // Index loops: hooks may add components or children. A hook that flips the
  // object's activity again has brought every part up to date itself, in
  // either direction, so this pass stops there.
  for (size_t i = 0; i < o.components_.size() && o.activeInHierarchy_ == now; ++i) {
    Component& c = *o.components_[i];
    if (now && !c.created_) {
      createComponent(c);
    } else {
      refreshLive(c);
    }
  }
  // Hooks may also re-parent or reorder children while they are visited, so
  // go over the list again until no child is left behind.
  for (int pass = 0; pass < 8 && o.activeInHierarchy_ == now; ++pass) {
    bool changed = false;
    auto& kids = o.transform_->children_;
    for (size_t i = 0; i < kids.size() && o.activeInHierarchy_ == now; ++i) {
      GameObject& k = kids[i]->gameObject();
      bool want = k.activeSelf_ && now && k.scene_ && !k.destroyed_;
      if (want == k.activeInHierarchy_) continue;
      propagateActive(k, now);
      changed = true;
    }
    if (!changed) break;
  }
}

// ---- objects ----------------------------------------------------------------

GameObject* World::createObject(std::string name, Transform* parent) {
  auto* o = new GameObject(std::move(name), this);
  if (parent) {
    // Attached directly: under a parent that is being destroyed the new object
    // is never created and goes with it.
    o->transform_->parent_ = parent;
    parent->children_.push_back(o->transform_);
    o->setSceneTree(parent->gameObject().scene_);
  } else {
    attachRoot(*o, active_ ? active_ : persistent_.get());
  }
  propagateActive(*o, !parent || parent->gameObject().activeInHierarchy_);
  return o;
}

void World::attachRoot(GameObject& object, Scene* scene) {
  if (!scene) scene = active_ ? active_ : persistent_.get();
  scene->roots_.push_back(&object);
  object.setSceneTree(scene);
}

void World::detachRoot(GameObject& object) {
  if (Scene* s = object.scene_) std::erase(s->roots_, &object);
}

GameObject* World::cloneTree(GameObject* src, std::unordered_map<Object*, Object*>& map) {
  auto* dst = new GameObject(src->name_, this);
  dst->tag_ = src->tag_;
  dst->layer_ = src->layer_;
  dst->activeSelf_ = src->activeSelf_;
  dst->dontDestroyOnLoad_ = src->dontDestroyOnLoad_;
  Transform& st = *src->transform_;
  Transform& dt = *dst->transform_;
  dt.localPosition_ = st.localPosition_;
  dt.localRotation_ = st.localRotation_;
  dt.localScale_ = st.localScale_;
  map[src] = dst;
  map[&st] = &dt;
  for (size_t i = 1; i < src->components_.size(); ++i) {
    Component* sc = src->components_[i].get();
    if (sc->destroyed_ || !sc->type_->create) continue;
    std::unique_ptr<Component> c(sc->type_->create());
    c->gameObject_ = dst;
    c->type_ = sc->type_;
    map[sc] = c.get();
    dst->components_.push_back(std::move(c));
  }
  for (Transform* child : st.children_) {
    GameObject* kid = cloneTree(&child->gameObject(), map);
    kid->transform_->parent_ = &dt;
    dt.children_.push_back(kid->transform_);
  }
  return dst;
}

GameObject* World::copyTree(GameObject* templ) {
  if (!templ) {
    Log::error("spawn of a missing template");
    return nullptr;
  }
  std::unordered_map<Object*, Object*> map;
  GameObject* copy = cloneTree(templ, map);
  MapRemap remap(map);
  // Field values go over in tree order, so that setters with side effects
  // run in the same order in every run.
  std::vector<std::pair<GameObject*, GameObject*>> walk{{templ, copy}};
  for (size_t w = 0; w < walk.size(); ++w) {
    auto [src, dst] = walk[w];
    for (size_t i = 1; i < src->components_.size(); ++i) {
      Component* sc = src->components_[i].get();
      auto it = map.find(sc);
      if (it == map.end()) continue;
      auto* dc = static_cast<Component*>(it->second);
      for (const TypeInfo* t = sc->type_; t; t = t->base)
        for (auto& f : t->fields)
          if (f.copy) f.copy(dc, sc, remap);
    }
    auto& sk = src->transform_->children_;
    auto& dk = dst->transform_->children_;
    for (size_t i = 0; i < sk.size() && i < dk.size(); ++i)
      walk.emplace_back(&sk[i]->gameObject(), &dk[i]->gameObject());
  }
  return copy;
}

GameObject* World::spawn(GameObject* templ, Vec3 position, Quat rotation, Transform* parent) {
  GameObject* copy = copyTree(templ);
  if (!copy) return nullptr;
  if (parent) {
    copy->transform_->parent_ = parent;
    parent->children_.push_back(copy->transform_);
    copy->setSceneTree(parent->gameObject().scene_);
  } else {
    // A template marked to survive scene loads spawns into the persistent scene.
    attachRoot(*copy, copy->dontDestroyOnLoad_ ? persistent_.get() : active_);
  }
  copy->transform_->setPosition(position);
  copy->transform_->setRotation(rotation);
  propagateActive(*copy, !parent || parent->gameObject().activeInHierarchy_);
  return copy;
}

GameObject* World::spawn(GameObject* templ, Transform* parent) {
  if (!templ) return spawn(templ, Vec3{}, Quat{}, parent);
  if (parent) {
    Vec3 lp = templ->transform_->localPosition_;
    Quat lr = templ->transform_->localRotation_;
    return spawn(templ, parent->transformPoint(lp), parent->rotation() * lr, parent);
  }
  return spawn(templ, templ->transform_->position(), templ->transform_->rotation(), nullptr);
}

void World::destroy(GameObject* object, double delay) {
  if (!object) return;
  if (object->isTemplate()) {
    Log::error("a template cannot be destroyed: " + object->name());
    return;
  }
  if (delay <= 0) {
    collectTree(object, scratchTree_);
    for (GameObject* o : scratchTree_) o->destroyMarked_ = true;
  }
  destroys_.push_back({object->handle(), false, time_.frameClock() + std::max(delay, 0.0)});
}

void World::destroy(Component* component, double delay) {
  if (!component) return;
  if (component->gameObject().isTemplate()) {
    Log::error("a template's component cannot be destroyed: " + component->gameObject().name());
    return;
  }
  if (component->type_ == typeOf<Transform>()) {
    Log::error("a transform cannot be destroyed on its own; destroy its object");
    return;
  }
  destroys_.push_back({component->handle(), true, time_.frameClock() + std::max(delay, 0.0)});
}

void World::keepAcrossLoads(GameObject* object) {
  if (!object || object->isTemplate()) return;
  GameObject& root = object->transform().root().gameObject();
  if (root.scene_ == persistent_.get()) return;
  detachRoot(root);
  attachRoot(root, persistent_.get());
}

void World::collectTree(GameObject* object, std::vector<GameObject*>& out) {
  out.clear();
  out.push_back(object);
  for (size_t i = 0; i < out.size(); ++i)
    for (Transform* c : out[i]->transform_->children_) out.push_back(&c->gameObject());
}

void World::runDestructions() {
  double clock = time_.frameClock();
  // Destroy hooks may destroy more; those run in this pass too.
  for (size_t i = 0; i < destroys_.size(); ++i) {
    PendingDestroy d = destroys_[i];
    if (!d.target.slot || !mathf::clockReached(clock, d.due)) continue;
    destroys_[i].target = {};
    Object* o = Object::lookup(d.target);
    if (!o) continue;
    if (d.isComponent) {
      destroyComponentNow(static_cast<Component*>(o));
    } else {
      destroyNow(static_cast<GameObject*>(o));
    }
  }
  std::erase_if(destroys_, [](const PendingDestroy& d) { return !d.target.slot; });
}

void World::destroyNow(GameObject* object) {
  if (object->destroyed_) return;
  std::vector<GameObject*> tree;
  collectTree(object, tree);
  // The whole tree reads inactive before the first hook runs: an object made
  // under a dying one by a hook is never created, so it dies quietly with it.
  for (GameObject* o : tree) {
    o->destroyed_ = true;
    o->destroyMarked_ = true;
    o->activeInHierarchy_ = false;
  }
  for (GameObject* o : tree) {
    for (size_t i = 0; i < o->components_.size(); ++i) {
      Component& c = *o->components_[i];
      if (c.live_) {
        c.live_ = false;
        removeHooks(c);
        c.onDisable();
      }
    }
  }
  if (onDestroying_) onDestroying_(tree);
  for (GameObject* o : tree) {
    for (size_t i = 0; i < o->components_.size(); ++i) {
      Component& c = *o->components_[i];
      if (c.created_ && !c.destroyed_ && c.type_ != typeOf<Transform>()) c.onDestroy();
      c.destroyed_ = true;
    }
    routines_.stopAllOn(o);
  }
  if (Transform* p = object->transform_->parent_) {
    std::erase(p->children_, object->transform_);
    object->transform_->parent_ = nullptr;
  } else {
    detachRoot(*object);
  }
  delete object;
}

void World::destroyComponentNow(Component* c) {
  if (c->destroyed_) return;
  if (c->live_) {
    c->live_ = false;
    removeHooks(*c);
    c->onDisable();
  }
  if (c->created_) c->onDestroy();
  c->destroyed_ = true;
  routines_.stopAllOf(c);
  auto& comps = c->gameObject_->components_;
  for (auto it = comps.begin(); it != comps.end(); ++it) {
    if (it->get() == c) {
      comps.erase(it);
      break;
    }
  }
}

// ---- finding ----------------------------------------------------------------

void World::forEachObject(const std::function<void(GameObject&)>& fn, bool includeInactive) const {
  std::function<void(GameObject&)> walk = [&](GameObject& o) {
    if (o.destroyed_ || (!includeInactive && !o.activeInHierarchy_)) return;
    fn(o);
    for (size_t i = 0; i < o.transform_->children_.size(); ++i)
      walk(o.transform_->children_[i]->gameObject());
  };
  for (auto& s : scenes_)
    for (size_t i = 0; i < s->roots_.size(); ++i) walk(*s->roots_[i]);
  for (size_t i = 0; i < persistent_->roots_.size(); ++i) walk(*persistent_->roots_[i]);
}

namespace {
template <class F>
bool walkUntil(GameObject& o, bool includeInactive, F& f) {
  if (!includeInactive && !o.activeInHierarchy()) return false;
  if (f(o)) return true;
  for (Transform* c : o.transform().children())
    if (walkUntil(c->gameObject(), includeInactive, f)) return true;
  return false;
}
}  // namespace

template <class Pred>
GameObject* World::firstObject(bool includeInactive, Pred pred) const {
  GameObject* found = nullptr;
  auto f = [&](GameObject& o) {
    if (pred(o)) found = &o;
    return found != nullptr;
  };
  for (auto& s : scenes_)
    for (GameObject* r : s->roots_)
      if (walkUntil(*r, includeInactive, f)) return found;
  for (GameObject* r : persistent_->roots_)
    if (walkUntil(*r, includeInactive, f)) return found;
  return nullptr;
}

Component* World::findFirst(const TypeInfo* type, bool includeInactive) const {
  if (!type) return nullptr;
  GameObject* o = firstObject(includeInactive, [type](GameObject& g) {
    return !g.destroyMarked() && g.getComponent(type) != nullptr;
  });
  return o ? o->getComponent(type) : nullptr;
}

std::vector<Component*> World::findAll(const TypeInfo* type, bool includeInactive) const {
  std::vector<Component*> out;
  forEachObject(
      [&](GameObject& o) {
        if (o.destroyMarked()) return;
        for (auto& c : o.components_)
          if (!c->destroyed_ && c->type_->isA(type)) out.push_back(c.get());
      },
      includeInactive);
  return out;
}

GameObject* World::findByPath(std::string_view path) const {
  size_t slash = path.find('/');
  std::string_view rootName = path.substr(0, slash);
  std::string_view rest =
      slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  auto tryScene = [&](const Scene& s) -> GameObject* {
    for (GameObject* r : s.roots_) {
      if (r->destroyed_ || r->name() != rootName) continue;
      if (rest.empty()) return r;
      if (Transform* t = r->transform().find(rest)) return &t->gameObject();
    }
    return nullptr;
  };
  for (auto& s : scenes_)
    if (GameObject* g = tryScene(*s)) return g;
  return tryScene(*persistent_);
}

GameObject* World::findByName(std::string_view name) const {
  return firstObject(false,
                     [name](GameObject& o) { return o.name() == name && !o.destroyMarked(); });
}

GameObject* World::findWithTag(std::string_view tag) const {
  return firstObject(false, [tag](GameObject& o) { return o.tag() == tag && !o.destroyMarked(); });
}

std::vector<GameObject*> World::findAllWithTag(std::string_view tag) const {
  std::vector<GameObject*> out;
  forEachObject(
      [&](GameObject& o) {
        if (o.tag() == tag && !o.destroyMarked()) out.push_back(&o);
      },
      false);
  return out;
}

// ---- scenes -----------------------------------------------------------------

void World::setMainContent(std::unique_ptr<FolderSource> source) {
  buildList_ = source->buildList();
  mainContent_ = std::move(source);
}

void World::addContentSource(std::shared_ptr<ContentSource> source) {
  sources_.push_back(std::move(source));
}

void World::removeContentSource(const ContentSource* source) {
  for (auto it = templates_.begin(); it != templates_.end();) {
    if (it->second.source == source) {
      delete it->second.root;
      it = templates_.erase(it);
    } else {
      ++it;
    }
  }
  assets_.forget(source);
  std::erase_if(sources_, [source](const auto& s) { return s.get() == source; });
}

const ContentSource* World::sourceOfScene(std::string_view name) const {
  if (mainContent_ && mainContent_->hasScene(name)) return mainContent_.get();
  for (auto& s : sources_)
    if (s->hasScene(name)) return s.get();
  return nullptr;
}

std::vector<std::string> World::allSceneNames() const {
  std::vector<std::string> names;
  if (mainContent_)
    for (auto& n : mainContent_->sceneNames()) names.push_back(n);
  for (auto& s : sources_)
    for (auto& n : s->sceneNames()) names.push_back(n);
  return names;
}

std::string World::resolveSceneName(std::string_view name) const {
  return nameResolver_ ? nameResolver_(name) : std::string(name);
}

namespace {
void sceneMissing(std::string_view what) {
  Log::error("scene " + std::string(what) +
             " cannot be loaded: it is neither in the build list nor in a loaded content bundle");
}
}  // namespace

bool World::loadScene(std::string_view name) {
  std::string resolved = resolveSceneName(name);
  if (!sourceOfScene(resolved)) {
    sceneMissing("\"" + resolved + "\"");
    return false;
  }
  pendingLoad_ = std::make_unique<PendingLoad>(PendingLoad{resolved, nullptr, askingFrame()});
  return true;
}

bool World::loadScene(int buildIndex) {
  if (buildIndex < 0 || buildIndex >= static_cast<int>(buildList_.size()) ||
      !sourceOfScene(buildList_[static_cast<size_t>(buildIndex)])) {
    sceneMissing("with build index " + std::to_string(buildIndex));
    return false;
  }
  pendingLoad_ = std::make_unique<PendingLoad>(
      PendingLoad{buildList_[static_cast<size_t>(buildIndex)], nullptr, askingFrame()});
  return true;
}

std::shared_ptr<SceneLoadOperation> World::loadSceneAsync(std::string_view name) {
  std::string resolved = resolveSceneName(name);
  if (!sourceOfScene(resolved)) {
    sceneMissing("\"" + resolved + "\"");
    return nullptr;
  }
  auto op = std::make_shared<SceneLoadOperation>();
  op->name_ = resolved;
  asyncLoads_.push_back({resolved, op, askingFrame()});
  return op;
}

std::shared_ptr<SceneLoadOperation> World::loadSceneAsync(int buildIndex) {
  if (buildIndex < 0 || buildIndex >= static_cast<int>(buildList_.size()) ||
      !sourceOfScene(buildList_[static_cast<size_t>(buildIndex)])) {
    sceneMissing("with build index " + std::to_string(buildIndex));
    return nullptr;
  }
  std::string name = buildList_[static_cast<size_t>(buildIndex)];
  auto op = std::make_shared<SceneLoadOperation>();
  op->name_ = name;
  asyncLoads_.push_back({name, op, askingFrame()});
  return op;
}

bool World::loadSceneNow(std::string_view name) {
  std::string resolved = resolveSceneName(name);
  const ContentSource* src = sourceOfScene(resolved);
  if (!src) {
    sceneMissing("\"" + resolved + "\"");
    return false;
  }
  return buildScene(resolved, *src);
}

void World::completeSceneLoad() {
  // Asynchronous loads: those done in an earlier frame replace the scenes
  // now; the others move on by one step.
  std::string activate;
  for (auto& l : asyncLoads_) {
    if (l.askedIn == frame_) continue;  // asked during this frame's input
    if (l.op->done_) {
      if (activate.empty()) activate = l.name;
      l.op.reset();
      continue;
    }
    l.op->progress_ = std::min(1.0f, l.op->progress_ + SceneLoadOperation::kStepPerFrame);
    if (l.op->progress_ >= 1.0f) l.op->done_ = true;
  }
  std::erase_if(asyncLoads_, [](const PendingLoad& l) { return !l.op; });
  if (pendingLoad_ && pendingLoad_->askedIn != frame_) {
    activate = pendingLoad_->name;
    pendingLoad_.reset();
  }
  if (activate.empty()) return;
  if (const ContentSource* src = sourceOfScene(activate)) {
    buildScene(activate, *src);
  } else {
    sceneMissing("\"" + activate + "\"");
  }
}

bool World::buildScene(std::string_view name, const ContentSource& source) {
  std::string file = source.sceneFile(name);
  auto text = source.readScene(name);
  if (!text) {
    Log::error("scene load failed: " + file + ": cannot read the file");
    return false;
  }
  std::string parseError;
  json j = parseContentJson(*text, parseError);
  if (!parseError.empty()) {
    Log::error("scene load failed: " + file + ": " + parseError);
    return false;
  }
  if (!j.is_object() || !j.contains("objects")) {
    Log::error("scene load failed: " + file + ": not a scene (a JSON object with \"objects\")");
    return false;
  }
  SceneBuilder builder(*this, source, file);
  std::vector<GameObject*> roots;
  if (!builder.build(j["objects"], roots)) {
    Log::error("scene load failed: " + builder.error());
    return false;
  }
  unloadScenes();
  auto scene = std::make_unique<Scene>();
  scene->name_ = std::string(name);
  for (size_t i = 0; i < buildList_.size(); ++i)
    if (buildList_[i] == name && &source == mainContent_.get())
      scene->buildIndex_ = static_cast<int>(i);
  active_ = scene.get();
  scenes_.push_back(std::move(scene));
  for (GameObject* r : roots) attachRoot(*r, r->dontDestroyOnLoad_ ? persistent_.get() : active_);
  for (auto& fn : sceneListeners_) fn(*active_);
  for (GameObject* r : roots) propagateActive(*r, true);
  return true;
}

void World::unloadScenes() {
  for (auto& s : scenes_) {
    while (!s->roots_.empty()) destroyNow(s->roots_.back());
  }
  scenes_.clear();
  active_ = nullptr;
}

GameObject* World::templateByName(std::string_view name, std::string* err) {
  std::string key(name);
  auto it = templates_.find(key);
  if (it != templates_.end()) return it->second.root;
  auto report = [&](const std::string& e) -> GameObject* {
    if (err) {
      *err = e;
    } else {
      Log::error(e);
    }
    return nullptr;
  };
  if (std::find(buildingTemplates_.begin(), buildingTemplates_.end(), key) !=
      buildingTemplates_.end())
    return report("template " + key + " refers to itself while it loads");
  const ContentSource* src = nullptr;
  std::optional<std::string> text;
  if (mainContent_ && (text = mainContent_->readTemplate(name))) src = mainContent_.get();
  for (size_t i = 0; !src && i < sources_.size(); ++i)
    if ((text = sources_[i]->readTemplate(name))) src = sources_[i].get();
  if (!src) return report("no template named " + key);
  std::string file = src->templateFile(name);
  std::string parseError;
  json j = parseContentJson(*text, parseError);
  if (!parseError.empty()) return report("template load failed: " + file + ": " + parseError);
  if (!j.is_object() || !j.contains("object"))
    return report("template " + file + " is not a template (a JSON object with \"object\")");
  buildingTemplates_.push_back(key);
  SceneBuilder builder(*this, *src, file);
  std::vector<GameObject*> roots;
  bool ok = builder.build(json::array({j["object"]}), roots);
  std::erase(buildingTemplates_, key);
  if (!ok) return report("template load failed: " + builder.error());
  GameObject* root = roots.front();
  root->templateName_ = key;
  templates_[key] = {src, root};
  return root;
}

}  // namespace tw
