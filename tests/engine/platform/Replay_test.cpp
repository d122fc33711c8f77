// The recorder's file read back: what a device feeder and the host layer
// record comes back exactly (texts with spaces, backslashes and line breaks,
// clocks to the last bit) and plays into the input layers; the state hash
// follows transforms to 1e-4 and stored values.
#include <gtest/gtest.h>

#include "engine/core/SettingsStore.h"
#include "engine/input/Input.h"
#include "engine/platform/HostLayer.h"
#include "engine/platform/Replay.h"
#include "support/EngineFixture.h"

namespace tw {
namespace {

class ReplayRoundTrip : public test::EngineFixture {};

TEST_F(ReplayRoundTrip, WhatIsRecordedReadsBackExactlyAndPlaysIntoTheInputLayers) {
  tempDir_ = test::makeTempDir();  // removed by the fixture
  const std::string file = tempDir_ + "/round.replay";
  ReplayStart start;
  // The texts hold spaces, an equals sign, a dot, a backslash and a line break, which a line-based
  // file must escape to get back unchanged.
  start.options = {{"scene", "Two words"}, {"setting", "a.b=x\\y"}};
  start.store = {{StoredValue::Type::Text, "key with space", 0, 0, "line\nbreak\\"},
                 {StoredValue::Type::Float, "f", 0, 0.1f, ""}};
  const double now = 0.1 + 0.2;  // not a short decimal
  ReplayRecorder rec;
  std::string err;
  ASSERT_TRUE(rec.open(file, start, err)) << err;
  rec.beginFrame(0, now, 1.0 / 60);
  rec.press(ReplayLayer::Virtual, "Fire Bullets");
  rec.axis(ReplayLayer::Touch, "Horizontal", -0.3f);
  rec.pointerDown(2, {10.25f, 20.5f});
  rec.pointersCancelled();
  // An empty text must come back as an event with empty text, not as a missing field.
  rec.hostCall("Receiver", "Say", "");
  rec.hostCall("Receiver", "Say", " spaced \\n text\r\n");
  rec.command("host Obj Op \"quoted\" # not a comment");
  // The top bit is set, so the value does not fit a signed 64-bit number and has to be read back
  // as unsigned.
  rec.endFrame(0xfedcba9876543210ull);
  ASSERT_TRUE(rec.finish(42, err)) << err;

  ReplayFile f;
  ASSERT_TRUE(f.load(file, err)) << err;
  EXPECT_EQ(f.build, buildId());
  EXPECT_EQ(f.start.options, start.options);
  ASSERT_EQ(f.start.store.size(), 2u);
  EXPECT_EQ(f.start.store[0].key, "key with space");
  EXPECT_EQ(f.start.store[0].s, "line\nbreak\\");
  // Compared with EXPECT_EQ, not EXPECT_FLOAT_EQ, because the value must return to the last bit.
  // The same holds for the clocks below.
  EXPECT_EQ(f.start.store[1].f, 0.1f);
  ASSERT_EQ(f.frames.size(), 1u);
  EXPECT_EQ(f.frames[0].now, now);
  EXPECT_EQ(f.frames[0].dt, 1.0 / 60);
  EXPECT_EQ(f.frames[0].check, 0xfedcba9876543210ull);
  EXPECT_EQ(f.endHash, 42u);
  const auto& ev = f.frames[0].events;
  // Seven calls between beginFrame and endFrame give seven events in the order they were made; the
  // indexes below rely on that.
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
  // The answers are copied into locals inside the callback, because buttonDown holds only for the
  // frame of the press and could be gone once runFrame returns.
  engine_->runFrame(0, 0.02, [&] {
    for (int i : {0, 1}) EXPECT_TRUE(applyReplayEvent(*engine_, ev[static_cast<size_t>(i)]));
    // A recorded command is not input: applyReplayEvent returns false and leaves it to the caller.
    EXPECT_FALSE(applyReplayEvent(*engine_, ev[6])) << "commands are the runner's";
    fireDown = engine_->input().virtualInput().buttonDown("Fire Bullets");
    h = engine_->input().touch().axisRaw("Horizontal");
  });
  EXPECT_TRUE(fireDown);
  EXPECT_EQ(h, -0.3f);
}

TEST_F(ReplayRoundTrip, TheStateHashFollowsTransformsToATenThousandthAndStoredValues) {
  GameObject* o = engine_->createObject("Thing");
  o->transform().setPosition({1, 2, 3});
  const uint64_t base = stateHash(*engine_);
  // Hashing twice must agree, which shows that taking the hash does not change the state.
  EXPECT_EQ(stateHash(*engine_), base);
  struct Change {
    const char* what;
    std::function<void()> make, undo;
    bool counts;
  };
  // The hash takes positions in steps of 1e-4: 1.00001 lands on the same step as 1, while 1.001 is
  // ten steps away.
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
    // Undoing the change must give the old hash exactly, so the hash depends on the present state
    // and not on how it was reached. A deleted key leaves no trace either.
    EXPECT_EQ(stateHash(*engine_), base);
  }
}

}  // namespace
}  // namespace tw
