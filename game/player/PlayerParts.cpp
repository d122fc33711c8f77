#include "game/player/PlayerParts.h"

#include "engine/render/Camera.h"
#include "engine/runtime/Engine.h"
#include "engine/ui/VirtualButton.h"

namespace tw::game::player {

void releaseVirtualButton(const Ref<GameObject>& button) {
  if (GameObject* b = button.get())
    if (auto* vb = b->getComponent<VirtualButton>()) vb->Release();
}

void placeOnScreen(const Ref<GameObject>& element, const Transform* cam, Vec3 world) {
  GameObject* e = element.get();
  if (!e || !cam) return;
  const Camera* view = cam->gameObject().getComponent<Camera>();
  if (!view) return;
  Vec3 s = view->worldToScreenPoint(world);
  // Only x and y are taken from the projected point; z is fixed at 0.
  e->transform().setPosition({s.x, s.y, 0});
}

}  // namespace tw::game::player
