#include "game/player/PlayerParts.h"

#include "engine/core/Engine.h"
#include "engine/input/VirtualButton.h"
#include "engine/render/Camera.h"

namespace tw::game::player {

Component* componentByName(const GameObject& o, std::string_view typeName) {
  const TypeInfo* type = TypeRegistry::instance().find(typeName);
  return type ? o.getComponent(type) : nullptr;
}

bool callByName(GameObject& o, std::string_view typeName, std::string_view op, const OpArg& arg) {
  Component* c = componentByName(o, typeName);
  return c && c->callOperation(op, arg);
}

namespace {
// Field values written by name are plain numbers and flags: no references.
class NoRefs : public RefResolver {
 public:
  GameObject* object(const json&, std::string& err) override {
    err = "no references here";
    return nullptr;
  }
  GameObject* templ(const json&, std::string& err) override {
    err = "no references here";
    return nullptr;
  }
  std::shared_ptr<Asset> asset(std::string_view, const json&, std::string& err) override {
    err = "no references here";
    return nullptr;
  }
};
}  // namespace

bool setFieldByName(GameObject& o, std::string_view typeName, std::string_view field,
                    const json& value) {
  Component* c = componentByName(o, typeName);
  if (!c) return false;
  const FieldInfo* f = c->type()->findField(field);
  if (!f) return false;
  NoRefs none;
  std::string err;
  return f->set(c, value, none, err);
}

OpArg floatArg(float v) {
  OpArg a;
  a.type = ArgType::Float;
  a.f = v;
  return a;
}

void releaseVirtualButton(const Ref<GameObject>& button) {
  if (GameObject* b = button.get())
    if (auto* vb = b->getComponent<VirtualButton>()) vb->Release();
}

void shakeCamera(Transform* cam, std::string_view shakeType, float seconds, float amount) {
  if (!cam) return;
  Component* c = componentByName(cam->gameObject(), shakeType);
  if (!c) return;
  const FieldInfo* timer = c->type()->findField("shakeTimer");
  const FieldInfo* size = c->type()->findField("shakeAmount");
  if (!timer || !size) return;
  NoRefs none;
  std::string err;
  timer->set(c, json(seconds), none, err);
  size->set(c, json(amount), none, err);
}

void placeOnScreen(const Ref<GameObject>& element, const Transform* cam, Vec3 world) {
  GameObject* e = element.get();
  if (!e || !cam) return;
  const Camera* view = cam->gameObject().getComponent<Camera>();
  if (!view) return;
  Vec3 s = view->worldToScreenPoint(world);
  e->transform().setPosition({s.x, s.y, 0});
}

}  // namespace tw::game::player
