// The recorder's file read back: what a device feeder and the host layer
// record comes back exactly (texts with spaces, backslashes and line breaks,
// clocks to the last bit) and plays into the input layers; the state hash
// follows transforms to 1e-4, stored values and the declared fields of
// components.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/core/Screen.h"
#include "engine/core/SettingsStore.h"
#include "engine/input/Input.h"
#include "engine/platform/HostLayer.h"
#include "engine/replay/BuildId.h"
#include "engine/replay/ReplayFile.h"
#include "engine/replay/ReplayPlayback.h"
#include "engine/replay/ReplayRecorder.h"
#include "engine/replay/ReplayTimeline.h"
#include "engine/replay/StateHash.h"
#include "support/EngineFixture.h"

namespace tw {
namespace {

// One declared field of each kind the hash takes.
class Fields : public Component {
 public:
  enum class Mode { Walk, Swim };
  float speed = 1;
  double clock = 0;
  int count = 0;
  bool on = false;
  Mode mode = Mode::Walk;
  std::string label = "a";
  Vec3 offset;
  Color tint;
  Ref<GameObject> target;
  std::vector<Ref<GameObject>> items;
  float notDeclared = 0;

  TW_REFLECT(Fields, Component) {
    TW_FIELD(speed);
    TW_FIELD(clock);
    TW_FIELD(count);
    TW_FIELD(on);
    TW_FIELD(mode);
    TW_FIELD(label);
    TW_FIELD(offset);
    TW_FIELD(tint);
    TW_FIELD(target);
    TW_FIELD(items);
  }
};

class ReplayRoundTrip : public test::EngineFixture {};

TEST_F(ReplayRoundTrip, WhatIsRecordedReadsBackExactlyAndPlaysIntoTheInputLayers) {
  tempDir_ = test::makeTempDir();  // removed by the fixture
  const std::string file = tempDir_ + "/round.replay";
  ReplayStart start;
  start.options = {{"scene", "Two words"}, {"setting", "a.b=x\\y"}};
  start.store = {{StoredValue::Type::Text, "key with space", 0, 0, "line\nbreak\\"},
                 {StoredValue::Type::Float, "f", 0, 0.1f, ""}};
  const double now = 0.1 + 0.2;  // not a short decimal
  ReplayRecorder rec;
  std::string err;
  ASSERT_TRUE(rec.open(file, start, err)) << err;
  rec.beginFrame(0, now, 1.0 / 60);
  rec.press(InputLayerKind::Virtual, "Fire Bullets");
  rec.axis(InputLayerKind::Touch, "Horizontal", -0.3f);
  rec.pointerDown(2, {10.25f, 20.5f});
  rec.pointersCancelled();
  rec.hostCall("Receiver", "Say", "");
  rec.hostCall("Receiver", "Say", " spaced \\n text\r\n");
  rec.command("host Obj Op \"quoted\" # not a comment");
  rec.endFrame(0xfedcba9876543210ull);
  ASSERT_TRUE(rec.finish(42, err)) << err;

  ReplayFile f;
  ASSERT_TRUE(f.load(file, err)) << err;
  EXPECT_EQ(f.build, buildId());
  EXPECT_EQ(f.start.options, start.options);
  ASSERT_EQ(f.start.store.size(), 2u);
  EXPECT_EQ(f.start.store[0].key, "key with space");
  EXPECT_EQ(f.start.store[0].s, "line\nbreak\\");
  EXPECT_EQ(f.start.store[1].f, 0.1f);
  ASSERT_EQ(f.frames.size(), 1u);
  EXPECT_EQ(f.frames[0].now, now);
  EXPECT_EQ(f.frames[0].dt, 1.0 / 60);
  EXPECT_EQ(f.frames[0].check, 0xfedcba9876543210ull);
  EXPECT_EQ(f.endHash, 42u);
  // Frame 0 begins with the screen's size.
  auto ev = f.frames[0].events;
  ASSERT_FALSE(ev.empty());
  EXPECT_EQ(ev[0].kind, ReplayEvent::Kind::Screen);
  EXPECT_EQ(ev[0].position.x, static_cast<float>(Screen::width()));
  ev.erase(ev.begin());
  ASSERT_EQ(ev.size(), 7u);
  EXPECT_EQ(ev[0].text, "Fire Bullets");
  EXPECT_EQ(ev[1].value, -0.3f);
  EXPECT_EQ(ev[2].pointer, 2);
  EXPECT_EQ(ev[2].position.y, 20.5f);
  EXPECT_EQ(ev[3].kind, ReplayEvent::Kind::PointersCancelled);
  EXPECT_EQ(ev[4].text, "");
  EXPECT_EQ(ev[5].text, " spaced \\n text\r\n");
  EXPECT_EQ(ev[6].text, "host Obj Op \"quoted\" # not a comment");

  // Played back in a frame's input phase, as the device path feeds them.
  bool fireDown = false;
  float h = 0;
  engine_->runFrame(0, 0.02, [&] {
    for (int i : {0, 1}) EXPECT_TRUE(applyReplayEvent(*engine_, ev[static_cast<size_t>(i)]));
    EXPECT_FALSE(applyReplayEvent(*engine_, ev[6])) << "commands are the runner's";
    fireDown = engine_->input().virtualInput().buttonDown("Fire Bullets");
    h = engine_->input().touch().axisRaw("Horizontal");
  });
  EXPECT_TRUE(fireDown);
  EXPECT_EQ(h, -0.3f);
}

TEST_F(ReplayRoundTrip, BackgroundWorkNewsReadsBackByFrameAndTheTimelineHoldsToIt) {
  tempDir_ = test::makeTempDir();
  const std::string file = tempDir_ + "/work.replay";
  ReplayRecorder rec;
  std::string err;
  ASSERT_TRUE(rec.open(file, ReplayStart{}, err)) << err;
  rec.workStarted(WorkKind::Load, 0, "Game One.bundle");  // before the first frame
  rec.beginFrame(0, 0, 0.02);
  rec.workStarted(WorkKind::Web, 0,
                  workAddressName("http://127.0.0.1:4711/b/Two.bundle?x=1"));
  rec.webSeen(0, false, false, 0, -1, 0, {});
  rec.loadSeen(0, false, 1, {});
  rec.endFrame(1);
  rec.beginFrame(1, 0.02, 0.02);
  rec.webSeen(0, false, true, 65536, 200000, 200, {});
  rec.endFrame(2);
  rec.beginFrame(2, 0.04, 0.02);
  rec.webSeen(0, true, false, 65536, 200000, 200,
              "download of x failed: no data arrived\\ for 30 s");
  rec.loadSeen(0, true, 4, {});
  rec.endFrame(3);
  ASSERT_TRUE(rec.finish(3, err)) << err;

  ReplayFile f;
  ASSERT_TRUE(f.load(file, err)) << err;
  ASSERT_EQ(f.frames.size(), 3u);
  ASSERT_EQ(f.webStarts.size(), 1u);
  EXPECT_EQ(f.webStarts[0], (std::pair<uint64_t, std::string>{0, "Two.bundle"}));
  EXPECT_EQ(f.loadStarts.at(0), (std::pair<uint64_t, std::string>{0, "Game One.bundle"}));

  ReplayTimeline tl(f, std::chrono::seconds(1));
  using K = WorkKind;
  using P = WorkNews::Phase;
  tl.setFrame(0);
  ASSERT_NE(tl.due(K::Web, 0), nullptr);
  EXPECT_EQ(tl.due(K::Web, 0)->expected, -1);
  EXPECT_EQ(tl.due(K::Load, 0)->received, 1u);
  tl.setFrame(1);
  ASSERT_NE(tl.due(K::Web, 0), nullptr);
  EXPECT_EQ(tl.due(K::Web, 0)->phase, P::Paused);
  EXPECT_EQ(tl.due(K::Web, 0)->received, 65536u);
  EXPECT_EQ(tl.due(K::Load, 0), nullptr) << "no news of it in this frame";
  tl.setFrame(2);
  ASSERT_NE(tl.due(K::Web, 0), nullptr);
  EXPECT_EQ(tl.due(K::Web, 0)->phase, P::Done);
  EXPECT_EQ(tl.due(K::Web, 0)->status, 200);
  EXPECT_EQ(tl.due(K::Web, 0)->text, "download of x failed: no data arrived\\ for 30 s");
  EXPECT_EQ(tl.due(K::Load, 0)->text, "");
  EXPECT_EQ(tl.due(K::Web, 1), nullptr);

  // Work the recording began, and work it did not.
  tl.started(K::Web, 0, "Two.bundle");
  EXPECT_FALSE(tl.failed());
  tl.started(K::Web, 0, "Three.bundle");
  EXPECT_NE(tl.failure().find("download 0 of Three.bundle began in frame 2 where the recording's "
                              "was download 0 of Two.bundle (frame 0)"),
            std::string::npos)
      << tl.failure();
  ReplayTimeline other(f, std::chrono::seconds(1));
  other.started(K::Load, 1, "Game One.bundle");
  EXPECT_NE(other.failure().find("bundle read 1 of Game One.bundle began in frame 0, which the "
                                 "recording never began"),
            std::string::npos)
      << other.failure();
}

TEST_F(ReplayRoundTrip, TheStateHashFollowsTransformsToATenThousandthAndStoredValues) {
  GameObject* o = engine_->createObject("Thing");
  o->transform().setPosition({1, 2, 3});
  const uint64_t base = stateHash(*engine_);
  EXPECT_EQ(stateHash(*engine_), base);
  struct Change {
    const char* what;
    std::function<void()> make, undo;
    bool counts;
  };
  const Change changes[] = {
      {"a move below 1e-4",
       [&] {
         o->transform().setPosition({1.00001f, 2, 3});
       },
       [&] {
         o->transform().setPosition({1, 2, 3});
       },
       false},
      {"a move of 1e-3",
       [&] {
         o->transform().setPosition({1.001f, 2, 3});
       },
       [&] {
         o->transform().setPosition({1, 2, 3});
       },
       true},
      {"a stored value", [&] { engine_->prefs().setInt("k", 1); },
       [&] { engine_->prefs().deleteKey("k"); }, true},
      {"an object hidden", [&] { o->setActive(false); }, [&] { o->setActive(true); }, true},
      {"the time scale", [&] { engine_->time().setTimeScale(0); },
       [&] { engine_->time().setTimeScale(1); }, true},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    c.make();
    EXPECT_EQ(stateHash(*engine_) != base, c.counts);
    c.undo();
    EXPECT_EQ(stateHash(*engine_), base);
  }
}

TEST_F(ReplayRoundTrip, TheStateHashFollowsDeclaredComponentFields) {
  TW_REGISTER(Fields);
  GameObject* root = engine_->createObject("Root");
  GameObject* a = engine_->createObject("A");
  GameObject* b = engine_->createObject("B");
  a->transform().setParent(&root->transform());
  b->transform().setParent(&root->transform());
  Fields* f = root->addComponent<Fields>();
  f->target = a;
  f->items = {a, b};
  const uint64_t base = stateHash(*engine_);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Change {
    const char* what;
    std::function<void()> make;
    bool counts;
  };
  const Change changes[] = {
      {"a number by 1e-3", [&] { f->speed = 1.001f; }, true},
      {"a number by 1e-5", [&] { f->speed = 1.00001f; }, false},
      {"a double by 1e-3", [&] { f->clock = 0.001; }, true},
      {"a double to -0", [&] { f->clock = -0.0; }, false},
      {"a double to a tiny negative", [&] { f->clock = -1e-6; }, false},
      {"a number to NaN", [&] { f->speed = nan; }, true},
      {"a number to infinity", [&] { f->speed = std::numeric_limits<float>::infinity(); }, true},
      {"a whole number", [&] { f->count = 1; }, true},
      {"a flag", [&] { f->on = true; }, true},
      {"a choice", [&] { f->mode = Fields::Mode::Swim; }, true},
      {"a text", [&] { f->label = "b"; }, true},
      {"a text of the same start", [&] { f->label = "a "; }, true},
      {"a vector part", [&] { f->offset.y = 0.5f; }, true},
      {"a colour part", [&] { f->tint.a = 0.5f; }, true},
      {"a reference to another object", [&] { f->target = b; }, true},
      {"a reference let go", [&] { f->target = nullptr; }, true},
      {"the referenced object renamed", [&] { a->setName("A2"); }, true},
      {"two list entries swapped",
       [&] {
         f->items = {b, a};
       },
       true},
      {"a list entry more", [&] { f->items.push_back(root); }, true},
      {"a field that is not declared", [&] { f->notDeclared = 5; }, false},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    c.make();
    EXPECT_EQ(stateHash(*engine_) != base, c.counts);
    f->speed = 1;
    f->clock = 0;
    f->count = 0;
    f->on = false;
    f->mode = Fields::Mode::Walk;
    f->label = "a";
    f->offset = {};
    f->tint = {};
    f->target = a;
    f->items = {a, b};
    f->notDeclared = 0;
    a->setName("A");
    EXPECT_EQ(stateHash(*engine_), base);
  }
  // NaN is NaN whatever its bits.
  f->speed = nan;
  const uint64_t withNan = stateHash(*engine_);
  f->speed = -nan;
  EXPECT_EQ(stateHash(*engine_), withNan);
}

}  // namespace
}  // namespace tw
