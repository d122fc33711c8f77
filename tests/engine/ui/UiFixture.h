#pragma once
// A headless engine with a screen-space canvas, and probe components that
// record what interface events and calls by name reach them.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Screen.h"
#include "engine/scene/ContentSource.h"
#include "engine/scene/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/RectTransform.h"
#include "support/EngineFixture.h"

namespace tw::test {

class UiProbe : public Component {
 public:
  int hits = 0;
  int sum = 0;
  std::string said;
  Ref<GameObject> taken;
  std::vector<float> values;
  std::vector<bool> flags;

  void Hit() { ++hits; }
  void Add(int n) { sum += n; }
  void Say(std::string s) { said += s; }
  void Take(GameObject* o) { taken = o; }
  void Value(float v) { values.push_back(v); }
  void Flag(bool b) { flags.push_back(b); }

  TW_REFLECT(UiProbe, Component) {
    TW_FIELD(hits);
    TW_OP(Hit);
    TW_OP(Add);
    TW_OP(Say);
    TW_OP(Take);
    TW_OP(Value);
    TW_OP(Flag);
  }
};

// Records every pointer event as "kind:dx,dy".
class PointerProbe : public Component,
                     public PointerDownHandler,
                     public PointerUpHandler,
                     public PointerClickHandler,
                     public DragHandler {
 public:
  std::vector<std::string> events;
  Vec2 dragged;

  void onPointerDown(PointerEvent&) override { events.push_back("down"); }
  void onPointerUp(PointerEvent&) override { events.push_back("up"); }
  void onPointerClick(PointerEvent&) override { events.push_back("click"); }
  void onBeginDrag(PointerEvent&) override { events.push_back("begin"); }
  void onDrag(PointerEvent& e) override {
    dragged += e.delta;
    events.push_back("drag");
  }
  void onEndDrag(PointerEvent&) override { events.push_back("end"); }

  TW_REFLECT(PointerProbe, Component) { (void)r; }
};

class UiFixture : public EngineFixture {
 protected:
  UiFixture() {
    TW_REGISTER(UiProbe);
    TW_REGISTER(PointerProbe);
    Screen::reset();
  }
  ~UiFixture() override { Screen::reset(); }

  // A screen-space canvas over the default 1280 x 720 screen.
  GameObject* makeCanvas(const std::string& name = "Canvas") {
    GameObject* o = engine_->createObject(name);
    o->addComponent<Canvas>();
    return o;
  }
  // An element with a rectangle of `size` at `pos` from its anchors (the
  // parent's centre by default) and an Image as its pointer target.
  GameObject* makeElement(const std::string& name, GameObject* parent, Vec2 size, Vec2 pos = {}) {
    GameObject* o = engine_->createObject(name, &parent->transform());
    auto* rt = o->addComponent<RectTransform>();
    rt->setSizeDelta(size);
    rt->setAnchoredPosition(pos);
    o->addComponent<Image>();
    return o;
  }
  void loadScene(const std::string& json,
                 std::vector<std::pair<std::string, std::string>> files = {}) {
    files.emplace_back("scenes/Ui.json", json);
    std::string dir = writeContent(files);
    engine_->setMainContent(std::make_unique<FolderSource>(dir));
    ASSERT_TRUE(engine_->loadSceneNow("Ui"))
        << (log_.lines().empty() ? "" : log_.lines().back().text);
  }
};

}  // namespace tw::test
