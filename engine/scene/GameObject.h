#pragma once
// A scene object: name, tag, layer, active flag, a transform and components.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/scene/Component.h"
#include "engine/scene/Transform.h"

namespace tw {

class Scene;
class World;

class GameObject : public Object {
 public:
  // `world`: the world it lives in (null for one outside any).
  explicit GameObject(std::string name = "GameObject", World* world = nullptr);
  ~GameObject() override;

  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }
  const std::string& tag() const { return tag_; }
  void setTag(std::string t) { tag_ = std::move(t); }
  bool compareTag(std::string_view t) const { return tag_ == t; }
  int layer() const { return layer_; }
  void setLayer(int layer);

  Transform& transform() { return *transform_; }
  const Transform& transform() const { return *transform_; }

  bool activeSelf() const { return activeSelf_; }
  // Its own flag and every parent's are on, and it is in a scene (a
  // template's parts never are).
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void setActive(bool on);

  // A scene's object, or null for a template's parts.
  Scene* scene() const { return scene_; }
  World* world() const { return world_; }
  bool isTemplate() const { return scene_ == nullptr; }
  // Marked for destruction: takes no further part in physics and queries.
  bool destroyMarked() const { return destroyMarked_; }

  // Components, in the order they were added; the transform is first.
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  Component* addComponent(const TypeInfo* type);
  template <class T>
  T* addComponent() {
    return static_cast<T*>(addComponent(typeOf<T>()));
  }

  Component* getComponent(const TypeInfo* type, int index = 0) const;
  template <class T>
  T* getComponent() const {
    return static_cast<T*>(getComponent(typeOf<T>()));
  }
  template <class T>
  std::vector<T*> getComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (c->type()->isA(typeOf<T>())) out.push_back(static_cast<T*>(c.get()));
    return out;
  }
  // This object first, then its children depth first; inactive ones only
  // when asked.
  Component* getComponentInChildren(const TypeInfo* type, bool includeInactive = false) const;
  template <class T>
  T* getComponentInChildren(bool includeInactive = false) const {
    return static_cast<T*>(getComponentInChildren(typeOf<T>(), includeInactive));
  }
  template <class T>
  std::vector<T*> getComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    collectInChildren(typeOf<T>(), includeInactive,
                      [&](Component* c) { out.push_back(static_cast<T*>(c)); });
    return out;
  }
  // This object first, then its parents.
  Component* getComponentInParent(const TypeInfo* type) const;
  template <class T>
  T* getComponentInParent() const {
    return static_cast<T*>(getComponentInParent(typeOf<T>()));
  }

  // Path of names from the scene root, "A/B/C".
  std::string path() const;

 private:
  friend class World;
  friend class Transform;
  friend class SceneBuilder;
  template <class F>
  void collectInChildren(const TypeInfo* type, bool includeInactive, F&& f) const {
    if (!includeInactive && !activeInHierarchy_) return;
    for (auto& c : components_)
      if (c->type()->isA(type)) f(c.get());
    for (Transform* child : transform_->children())
      child->gameObject().collectInChildren(type, includeInactive, f);
  }

  void setSceneTree(Scene* scene) {
    scene_ = scene;
    for (Transform* child : transform_->children()) child->gameObject().setSceneTree(scene);
  }

  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool destroyMarked_ = false;
  bool destroyed_ = false;
  bool dontDestroyOnLoad_ = false;
  Scene* scene_ = nullptr;
  World* world_ = nullptr;
  std::string templateName_;
  Transform* transform_ = nullptr;
  std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace tw
