/*
 * Keeps two lists of raw pointers and steps the animators first, then the animations, in the order
 * they were added. An item stores its own index, so removing it is a direct write that leaves a
 * null hole, and the holes are closed once both passes are over.
 */
#include "engine/animation/AnimationSystem.h"

#include "engine/animation/Animation.h"
#include "engine/animation/Animator.h"

namespace tw {

AnimationSystem::AnimationSystem(Engine& engine) : engine_(engine) {
  animators_.items.reserve(256);
  animations_.items.reserve(64);
}

template <class T>
void AnimationSystem::add(List<T>& list, T* item) {
  if (item->systemSlot_ >= 0) return;
  item->systemSlot_ = static_cast<int>(list.items.size());
  list.items.push_back(item);
}

template <class T>
void AnimationSystem::remove(List<T>& list, T* item) {
  if (item->systemSlot_ < 0) return;
  // Erasing the entry would shift the others under a pass that is running, since an event may
  // disable an item mid-frame.
  list.items[static_cast<size_t>(item->systemSlot_)] = nullptr;
  item->systemSlot_ = -1;
  ++list.holes;
}

template <class T>
void AnimationSystem::compact(List<T>& list) {
  if (!list.holes) return;
  size_t out = 0;
  for (T* item : list.items) {
    if (!item) continue;
    item->systemSlot_ = static_cast<int>(out);
    // The write position never gets ahead of the read position, so moving entries down overwrites
    // none still to be read.
    list.items[out++] = item;
  }
  list.items.resize(out);
  list.holes = 0;
}

void AnimationSystem::add(Animator* a) {
  add(animators_, a);
}
void AnimationSystem::remove(Animator* a) {
  remove(animators_, a);
}
void AnimationSystem::add(Animation* a) {
  add(animations_, a);
}
void AnimationSystem::remove(Animation* a) {
  remove(animations_, a);
}

void AnimationSystem::onAnimate() {
  const double dt = engine_.time().deltaTimeD();
  // Those enabled during the pass (by an event) wait for the next frame.
  const size_t n = animators_.items.size();
  for (size_t i = 0; i < n; ++i) {
    Animator* a = animators_.items[i];
    if (a && a->isActiveAndEnabled()) a->animate(dt);
  }
  const size_t m = animations_.items.size();
  for (size_t i = 0; i < m; ++i) {
    Animation* a = animations_.items[i];
    if (a && a->isActiveAndEnabled()) a->animate(dt);
  }
  compact(animators_);
  compact(animations_);
}

}  // namespace tw
