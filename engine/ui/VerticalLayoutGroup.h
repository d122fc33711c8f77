#pragma once
// Stacks the active children of a container from its top down, in child
// order, `spacing` apart, after `paddingTop`: lists whose rows are made at run
// time (a content library's bundles and scenes) stay readable. Children keep
// their anchors, pivot, size and x; a child anchored at the top with a top
// pivot stacks downward. Runs after each frame's updates, before drawing.
#include "engine/scene/Component.h"

namespace tw {

class VerticalLayoutGroup : public Component {
 public:
  float spacing = 8;
  float paddingTop = 0;

  void onLateUpdate() override;
  // Places the children now (also done after every frame).
  void arrange();

  TW_REFLECT(VerticalLayoutGroup, Component) {
    TW_FIELD(spacing);
    TW_FIELD(paddingTop);
  }
};

}  // namespace tw
