#pragma once
// The frame's animation phase: every enabled Animator and legacy Animation
// on an active object advances, writes its pose, fires its events and (for
// animators) hands out root motion, in the order they were enabled.
#include <vector>

#include "engine/runtime/Engine.h"

namespace tw {

class Animator;
class Animation;

class AnimationSystem : public EngineSystem {
 public:
  explicit AnimationSystem(Engine& engine);

  void onAnimate() override;

  void add(Animator* a);
  void remove(Animator* a);
  void add(Animation* a);
  void remove(Animation* a);

 private:
  template <class T>
  struct List {
    std::vector<T*> items;
    size_t holes = 0;
  };
  template <class T>
  static void add(List<T>& list, T* item);
  template <class T>
  static void remove(List<T>& list, T* item);
  template <class T>
  static void compact(List<T>& list);

  Engine& engine_;
  List<Animator> animators_;
  List<Animation> animations_;
};

}  // namespace tw
