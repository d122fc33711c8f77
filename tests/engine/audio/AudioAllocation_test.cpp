// Steady-state sound frames allocate nothing: the heap counter watches
// frames in which sources play, play once, stop, pause and move.
#include <gtest/gtest.h>

#include "AudioTestSupport.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "support/EngineFixture.h"
#include "support/heap/HeapCounter.h"

namespace tw {
namespace {

// Plays footsteps, a looping engine hum and now and then a one-shot, as a
// character's sound script would.
class SoundScript : public Component {
 public:
  AssetRef<AudioClip> step, hum, shot;
  int frame = 0;
  void onUpdate() override {
    auto* s = gameObject().getComponent<AudioSource>();
    ++frame;
    transform().setPosition({static_cast<float>(frame % 7), 0, 1});
    if (frame % 5 == 0) s->playOneShot(shot, 0.7f);
    if (frame % 11 == 0) s->play();
    if (frame % 13 == 0) s->pause();
    if (frame % 13 == 3) s->unPause();
    if (frame % 17 == 0) s->stop();
    s->mute = frame % 19 < 3;
    s->pitch = 1.0f + 0.1f * static_cast<float>(frame % 3);
    (void)s->isPlaying();
    (void)s->time();
  }
  TW_REFLECT(SoundScript, Component) { (void)r; }
};

class AudioAllocation : public test::EngineFixture {
 protected:
  AudioAllocation() {
    TW_REGISTER(SoundScript);
    engine_->settings().set("audio.backend", "silent");
  }
};

TEST_F(AudioAllocation, SteadyFramesAllocateNothing) {
  auto step = test::silentClip("step", 0.15), hum = test::silentClip("hum", 0.5),
       shot = test::silentClip("shot", 0.3);
  GameObject* cam = engine_->createObject("Camera");
  cam->addComponent<AudioListener>();
  for (int i = 0; i < 12; ++i) {
    GameObject* o = engine_->createObject("Walker" + std::to_string(i));
    auto* s = o->addComponent<AudioSource>();
    s->clip = i % 2 ? hum : step;
    s->loop = i % 2 == 1;
    s->spatialBlend = i % 3 == 0 ? 1.0f : 0.0f;
    s->play();
    auto* script = o->addComponent<SoundScript>();
    script->step = step;
    script->hum = hum;
    script->shot = shot;
    script->frame = i;
  }
  frames(60);  // warm-up: every path has run once
  if (!test::canCountAllocations()) GTEST_SKIP() << "allocations are counted in the plain build";
  test::startCountingAllocations();
  frames(300);
  EXPECT_EQ(test::stopCountingAllocations(), 0);
}

}  // namespace
}  // namespace tw
