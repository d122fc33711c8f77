// Positional sound as it comes out of a real OpenAL device: OpenAL Soft's
// wave-file writer records what it mixed, and the recording is read back.
// The listener sits on the main camera; the world is left-handed (right is
// +x, forward +z, a yaw of 90 turns forward into right), OpenAL's is not, so
// a mirrored pan or a lost rotation shows here as the wrong channel.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>

#include "AudioTestSupport.h"
#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace tw {
namespace {

const bool kWaveOutput = test::waveOutput().ready;

std::shared_ptr<AudioClip> sine(double hz) {
  const int rate = 22050;
  std::vector<int16_t> s(rate);  // one second, a whole number of cycles at 441 Hz
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate));
  return std::make_shared<AudioClip>("sine", rate, 1, std::move(s));
}

struct Heard {
  double left = 0, right = 0;
  size_t frames = 0;  // that sound
  double level() const { return std::sqrt(left * left + right * right); }
};

struct Case {
  const char* name;
  Vec3 listenerAt;
  float listenerYaw;
  Vec3 sourceAt;
  float minDistance = 1;
  float maxDistance = 500;
  float spatialBlend = 1;
};

// The cases, in world coordinates worked out by hand from the conventions.
const Case kCases[] = {
    {"left", {0, 0, 0}, 0, {-2, 0, 0}},
    {"right", {0, 0, 0}, 0, {2, 0, 0}},
    {"ahead", {0, 0, 0}, 0, {0, 0, 2}},
    {"far left", {0, 0, 0}, 0, {-20, 0, 0}},
    // Turned to face +x from elsewhere: its left is +z, its right −z.
    {"turned, left", {5, 1, -3}, 90, {5, 1, -1}},
    {"turned, right", {5, 1, -3}, 90, {5, 1, -5}},
    // No fading beyond the farthest distance.
    {"at the far limit", {0, 0, 0}, 0, {-10, 0, 0}, 1, 10},
    {"past the far limit", {0, 0, 0}, 0, {-40, 0, 0}, 1, 10},
    // Not positional: beside the listener wherever the object is.
    {"flat", {0, 0, 0}, 0, {-2, 0, 0}, 1, 500, 0},
};

class SpatialSound : public test::EngineFixture {
 protected:
  // Plays a tone from the case's place for a moment on the device, closes
  // the device and measures the recording's two channels (RMS over the part
  // that sounds).
  Heard listen(const Case& c) {
    AudioSystem& audio = engine_->system<AudioSystem>();
    GameObject* cam = engine_->createObject("MainCamera");
    cam->setTag("MainCamera");
    cam->addComponent<Camera>();
    cam->addComponent<AudioListener>();
    cam->transform().setPosition(c.listenerAt);
    cam->transform().setEulerAngles({0, c.listenerYaw, 0});
    if (!audio.useOpenAlBackend()) return {};
    opened_ = true;
    frames(1);  // the listener reaches the device
    GameObject* speaker = engine_->createObject("Speaker");
    speaker->transform().setPosition(c.sourceAt);
    auto* s = speaker->addComponent<AudioSource>();
    s->clip = clip_;
    s->loop = true;
    s->spatialBlend = c.spatialBlend;
    s->minDistance = c.minDistance;
    s->maxDistance = c.maxDistance;
    const uintmax_t before = recorded();
    s->play();
    frames(1);
    // The device's mixer writes the file on a thread of its own, which a
    // loaded machine can hold back well past the wall time: close only once
    // the file holds the tone's first 0.35 s (a minute at most), so fades at
    // its ends weigh the same in every case.
    const uintmax_t wanted = before + kFrameBytes * kRate * 35 / 100;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (recorded() < wanted && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(recorded(), wanted) << c.name << ": the device wrote too little in a minute";
    audio.useSilentBackend();  // closes the device: the file is complete
    engine_->destroy(speaker);
    engine_->destroy(cam);
    frames(1);
    return measure();
  }

  // The recording's size so far, in bytes (44.1 kHz, two 16-bit channels).
  static constexpr uintmax_t kRate = 44100, kFrameBytes = 4;
  static uintmax_t recorded() {
    std::error_code e;
    uintmax_t n = std::filesystem::file_size(test::waveOutput().file, e);
    return e ? 0 : n;
  }

  Heard measure() {
    std::ifstream in(test::waveOutput().file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string err;
    auto rec = AudioClip::decodeWav("recording", bytes, err);
    EXPECT_TRUE(rec) << err;
    if (!rec) return {};
    EXPECT_EQ(rec->channels(), 2);
    const auto& v = rec->samples();
    // The device dithers its 16-bit output, so silence comes out as noise of
    // a step or two: the part that sounds is where the samples rise above
    // that. (Counting from the first sample that is not zero took in the
    // silence mixed before the tone started and after it stopped, as much
    // as the mixer thread's timing happened to let in.)
    constexpr int kDither = 8;
    size_t first = v.size(), last = 0;
    for (size_t i = 0; i < v.size(); ++i) {
      if (std::abs(v[i]) <= kDither) continue;
      first = std::min(first, i / 2);
      last = i / 2;
    }
    EXPECT_GT(last, first + 2000) << "the device recorded no sound";
    if (last <= first) return {};
    double l = 0, r = 0;
    for (size_t f = first; f <= last; ++f) {
      l += double(v[2 * f]) * v[2 * f];
      r += double(v[2 * f + 1]) * v[2 * f + 1];
    }
    const double n = double(last - first + 1);
    return {std::sqrt(l / n), std::sqrt(r / n), last - first + 1};
  }

  std::shared_ptr<AudioClip> clip_ = sine(441);
  bool opened_ = false;
};

TEST_F(SpatialSound, SidesDistanceAndTheListenersTurnReachTheRightChannels) {
  ASSERT_TRUE(kWaveOutput);
  std::string err;
  if (!makeOpenAlAudioBackend("", 1, err))
    GTEST_SKIP() << "OpenAL Soft cannot open its wave-file output: " << err;

  std::map<std::string, Heard> heard;
  for (const Case& c : kCases) {
    heard[c.name] = listen(c);
    ASSERT_TRUE(opened_) << c.name << ": the device did not open a second time";
    std::ostringstream line;
    line << c.name << ": left " << heard[c.name].left << ", right " << heard[c.name].right
         << " over " << heard[c.name].frames << " frames";
    RecordProperty(c.name, line.str());
  }
  auto louderLeft = [&](const char* name) {
    SCOPED_TRACE(name);
    EXPECT_GT(heard[name].left, 2 * heard[name].right);
  };
  auto louderRight = [&](const char* name) {
    SCOPED_TRACE(name);
    EXPECT_GT(heard[name].right, 2 * heard[name].left);
  };
  auto even = [&](const char* name) {
    SCOPED_TRACE(name);
    EXPECT_NEAR(heard[name].left / heard[name].right, 1.0, 0.1);
  };
  louderLeft("left");
  louderRight("right");
  even("ahead");
  louderLeft("turned, left");
  louderRight("turned, right");
  louderLeft("far left");
  even("flat");

  // Inverse distance from the nearest distance: ten times as far, a tenth.
  EXPECT_NEAR(heard["far left"].level() / heard["left"].level(), 0.1, 0.02);
  EXPECT_NEAR(heard["past the far limit"].level() / heard["at the far limit"].level(), 1.0, 0.05);
  // Not positional: no fading with distance, so twice as loud as the same
  // tone two units ahead (both are even on the two channels).
  EXPECT_NEAR(heard["flat"].left / heard["ahead"].left, 2.0, 0.1);
}

}  // namespace
}  // namespace tw
