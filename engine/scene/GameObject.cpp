#include "engine/scene/GameObject.h"

#include "engine/core/Log.h"
#include "engine/scene/World.h"

namespace tw {

GameObject::GameObject(std::string name, World* world) : name_(std::move(name)), world_(world) {
  auto t = std::make_unique<Transform>();
  t->gameObject_ = this;
  t->type_ = typeOf<Transform>();
  t->created_ = true;
  transform_ = t.get();
  components_.push_back(std::move(t));
}

GameObject::~GameObject() {
  // A parent owns its children.
  for (Transform* child : transform_->children_) {
    // Cut first, so that the child's destruction can't reach this half-destroyed parent.
    child->parent_ = nullptr;
    delete &child->gameObject();
  }
  // The pointers dangle by now; clearing them keeps the component destructors below from following
  // them.
  transform_->children_.clear();
  // Components go before the transform so that they can still read it.
  while (components_.size() > 1) components_.pop_back();
  components_.clear();
}

void GameObject::setLayer(int layer) {
  if (layer < 0 || layer > 31) {
    Log::error("layer " + std::to_string(layer) + " of " + name_ + " is outside 0 to 31");
    return;
  }
  layer_ = layer;
}

void GameObject::setActive(bool on) {
  if (activeSelf_ == on) return;
  activeSelf_ = on;
  if (scene_ && world_) {
    world_->onActiveChanged(*this);
  } else {
    activeInHierarchy_ = false;  // a template's part, or not yet in a scene
  }
}

Component* GameObject::addComponent(const TypeInfo* type) {
  if (!type || !type->create) {
    Log::error("cannot add a component of unknown or abstract type to " + name_);
    return nullptr;
  }
  if (type == typeOf<Transform>()) {
    Log::error(name_ + " already has a transform");
    return transform_;
  }
  std::unique_ptr<Component> c(type->create());
  c->gameObject_ = this;
  c->type_ = type;
  Component* raw = c.get();
  components_.push_back(std::move(c));
  if (scene_ && activeInHierarchy_ && world_) world_->createComponent(*raw);
  return raw;
}

Component* GameObject::getComponent(const TypeInfo* type, int index) const {
  if (!type) return nullptr;
  for (auto& c : components_) {
    // index drops only on a match: with index 1 the first match compares 1 and leaves 0, and the
    // second is returned.
    if (!c->destroyed_ && c->type()->isA(type) && index-- == 0) return c.get();
  }
  return nullptr;
}

Component* GameObject::getComponentInChildren(const TypeInfo* type, bool includeInactive) const {
  Component* found = nullptr;
  // The walk can't stop early, so later matches are visited but ignored.
  collectInChildren(type, includeInactive, [&](Component* c) {
    if (!found && !c->destroyed_) found = c;
  });
  return found;
}

Component* GameObject::getComponentInParent(const TypeInfo* type) const {
  for (const Transform* t = transform_; t; t = t->parent()) {
    if (Component* c = t->gameObject().getComponent(type)) return c;
  }
  return nullptr;
}

std::string GameObject::path() const {
  std::string p = name_;
  for (Transform* t = transform_->parent(); t; t = t->parent())
    p = t->gameObject().name() + "/" + p;
  return p;
}

}  // namespace tw
