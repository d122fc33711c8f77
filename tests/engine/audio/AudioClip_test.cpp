// Decoding clips from WAV and Ogg Vorbis bytes, refusing malformed ones, and
// loading them through a content folder's assets.json.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "AudioTestSupport.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/scene/AssetDatabase.h"
#include "engine/scene/ContentSource.h"
#include "engine/scene/GameObject.h"
#include "support/EngineFixture.h"

namespace tw {
namespace {

using test::wavBytes;
using test::WavShape;

// Checks AudioClip::decode on byte strings built in memory or read from the test data folder, then
// clips reached by name through a content folder. WAV results are compared sample by sample, while
// the lossy Ogg file is judged by its frame count, loudness and zero crossings. Malformed input
// must give no clip and an error text containing an expected phrase. The last group writes a
// content folder, points a silent engine at it and loads a scene. readData returns an empty string
// when the file cannot be opened.
std::string readData(const std::string& rel) {
  std::ifstream in(std::filesystem::path(TWINFORM_TEST_DATA) / rel, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct WavCase {
  const char* label;
  WavShape shape;
  // Sample values as the file holds them, in its own width: 0 to 255 for 8-bit, signed for 16-bit.
  std::vector<int> stored;
  std::vector<int16_t> decoded;
};
void PrintTo(const WavCase& c, std::ostream* os) {
  *os << c.label;
}

class WavDecode : public ::testing::TestWithParam<WavCase> {};

TEST_P(WavDecode, GivesSixteenBitInterleavedSamples) {
  const WavCase& c = GetParam();
  std::string err;
  auto clip = AudioClip::decode("c", wavBytes(c.shape, c.stored), err);
  ASSERT_TRUE(clip) << err;
  EXPECT_EQ(clip->channels(), c.shape.channels);
  EXPECT_EQ(clip->sampleRate(), c.shape.rate);
  EXPECT_EQ(clip->samples(), c.decoded);
  // A frame is one sample per channel: the four samples of stereo16 make 2 frames, lasting 2 /
  // 22050 s.
  EXPECT_EQ(clip->frames(), c.decoded.size() / static_cast<size_t>(c.shape.channels));
  EXPECT_DOUBLE_EQ(clip->length(), static_cast<double>(clip->frames()) / c.shape.rate);
}

// An 8-bit value v becomes (v - 128) * 256, so 255 gives 127 * 256 = 32512 and 0 gives -32768.
INSTANTIATE_TEST_SUITE_P(
    Shapes, WavDecode,
    ::testing::Values(
        WavCase{"mono16", {1, 8000, 16}, {0, 1, -1, 32767, -32768}, {0, 1, -1, 32767, -32768}},
        WavCase{"stereo16", {2, 22050, 16}, {100, -100, 200, -200}, {100, -100, 200, -200}},
        // 8-bit WAV is unsigned around 128.
        WavCase{"mono8", {1, 11025, 8}, {128, 0, 255, 129}, {0, -32768, 32512, 256}},
        WavCase{"stereo8", {2, 8000, 8}, {128, 255, 0, 128}, {0, 32512, -32768, 0}},
        WavCase{"extensible", {2, 44100, 16, true}, {7, -7}, {7, -7}},
        WavCase{"odd chunk first", {1, 8000, 16, false, true}, {5, 6, 7}, {5, 6, 7}}),
    [](const auto& info) {
      std::string n = info.param.label;
      // Test names may hold only letters, digits and underscores, so "odd chunk first" becomes
      // odd_chunk_first. The cast keeps isalnum away from negative char values, for which it is
      // undefined.
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(WavDecodeEdges, DropsATrailingPartialFrame) {
  std::string bytes = wavBytes({2, 8000, 16}, {1, 2, 3, 4});
  // Three extra bytes: a frame and a half more than the header promised, then
  // the data size patched to cover them.
  bytes += std::string("\x05\x00\x06", 3);
  // The chunk's little-endian size follows its four-letter tag. It was 8 (four 2-byte samples) and
  // becomes 11, so patching the lowest byte is enough. A stereo frame takes 4 bytes: 11 bytes hold
  // two whole frames, and the 3 left over are dropped.
  size_t dataSizeAt = bytes.find("data") + 4;
  bytes[dataSizeAt] = 11;
  std::string err;
  auto clip = AudioClip::decode("c", bytes, err);
  ASSERT_TRUE(clip) << err;
  EXPECT_EQ(clip->samples(), (std::vector<int16_t>{1, 2, 3, 4}));
}

// Each malformed file is refused with a reason naming what is wrong; none
// may crash or read past the bytes (the sanitizer build checks the latter).
struct BadCase {
  const char* label;
  std::string bytes;
  // A part of the error text, not the whole of it, so the wording around it may change.
  const char* reason;
};

// Overwrites bytes in place, counting offset from the start of the first occurrence of the tag.
// The tag has to be present and the new bytes have to fit, or the length of the file would change
// as well.
std::string patched(std::string s, const char* at, size_t offset, std::string with) {
  size_t p = s.find(at) + offset;
  s.replace(p, with.size(), with);
  return s;
}

std::vector<BadCase> badFiles() {
  const std::string good = wavBytes({1, 8000, 16}, {1, 2, 3, 4});
  // As a chunk size this exceeds what is left of the file and would also overflow a 32-bit sum of
  // position and size.
  std::string u32max = "\xff\xff\xff\xff";
  // Offsets count from the chunk's tag: 4 is its size and 8 its body. In 'fmt ' the body starts
  // with the format, then channels at 10, rate at 12, block size at 20 and bits at 22; an
  // extensible header has its sub-format at 32. Strings with zero bytes are given an explicit
  // length, since the literal would otherwise end at the first zero.
  std::vector<BadCase> cases = {
      {"empty", "", "not a WAV or Ogg"},
      {"riff only", "RIFF", "not a RIFF/WAVE"},
      {"not wave", patched(good, "WAVE", 0, "AVI "), "not a RIFF/WAVE"},
      {"unknown magic", "ID3\x03 something", "not a WAV or Ogg"},
      {"data runs past end", patched(good, "data", 4, u32max), "runs past the end"},
      {"fmt runs past end", patched(good, "fmt ", 4, u32max), "runs past the end"},
      {"truncated inside data", good.substr(0, good.size() - 3), "runs past the end"},
      {"no fmt", patched(good, "fmt ", 0, "junk"), "no 'fmt ' chunk"},
      {"no data", patched(good, "data", 0, "date"), "no 'data' chunk"},
      {"short fmt",
       std::string("RIFF\x1c\0\0\0WAVEfmt \x04\0\0\0\x01\0\x01\0data\x02\0\0\0\0\0", 34),
       "too short"},
      {"float format", patched(good, "fmt ", 8, std::string("\x03\0", 2)), "not PCM"},
      {"24 bit", patched(good, "fmt ", 22, std::string("\x18\0", 2)), "24-bit"},
      {"no channels", patched(good, "fmt ", 10, std::string("\0\0", 2)), "0 channels"},
      {"six channels", patched(good, "fmt ", 10, std::string("\x06\0", 2)), "6 channels"},
      {"zero rate", patched(good, "fmt ", 12, std::string("\0\0\0\0", 4)), "sample rate 0"},
      {"block size", patched(good, "fmt ", 20, std::string("\x04\0", 2)), "block size 4"},
      {"no samples", wavBytes({1, 8000, 16}, {}), "holds no samples"},
      {"extensible float",
       patched(wavBytes({1, 8000, 16, true}, {1}), "fmt ", 32, std::string("\x03\0", 2)),
       "not PCM"},
      {"ogg magic then junk", std::string("OggS") + std::string(200, '\x01'), "Ogg Vorbis:"},
  };
  const std::string ogg = readData("audio/tone_stereo.ogg");
  cases.push_back({"ogg headers cut", ogg.substr(0, 60), "Ogg Vorbis:"});
  std::string flipped = ogg;
  // Inverts bytes 28 to 119 and leaves the OggS magic at the front, so the file is still taken for
  // Ogg and the Vorbis decoder has to refuse it. The size check covers a shorter file.
  for (size_t i = 28; i < 120 && i < flipped.size(); ++i)
    flipped[i] = static_cast<char>(~flipped[i]);
  cases.push_back({"ogg header bytes flipped", flipped, "Ogg Vorbis:"});
  return cases;
}

TEST(AudioClipDecode, RefusesMalformedFilesWithAReason) {
  // The cases share one test and use EXPECT, so a failing file is named by its label and the rest
  // still run.
  for (const BadCase& c : badFiles()) {
    std::string err;
    auto clip = AudioClip::decode("bad", c.bytes, err);
    EXPECT_FALSE(clip) << c.label;
    EXPECT_NE(err.find(c.reason), std::string::npos) << c.label << ": " << err;
  }
}

TEST(AudioClipDecode, OggVorbisKeepsChannelsApart) {
  std::string bytes = readData("audio/tone_stereo.ogg");
  // A missing data file reads as empty; stopping here tells that apart from a decoding failure.
  ASSERT_FALSE(bytes.empty());
  std::string err;
  auto clip = AudioClip::decode("tone", bytes, err);
  ASSERT_TRUE(clip) << err;
  EXPECT_EQ(clip->name(), "tone");
  EXPECT_EQ(clip->channels(), 2);
  EXPECT_EQ(clip->sampleRate(), 8000);
  // A quarter second; the encoder may trim or pad by a block at most.
  EXPECT_NEAR(static_cast<double>(clip->frames()), 2000.0, 64.0);

  // The left channel carries a 440 Hz sine at half scale: about 220 zero
  // crossings in a quarter second and an RMS near 0.5 / sqrt(2). The right
  // one is silent apart from coding noise.
  const auto& s = clip->samples();
  double leftSq = 0, rightSq = 0;
  int crossings = 0;
  for (size_t f = 0; f < clip->frames(); ++f) {
    // Samples are interleaved, so frame f has its left sample at 2f and its right one at 2f + 1.
    // Dividing by 32768 brings them to the range -1 to 1.
    double l = s[2 * f] / 32768.0, r = s[2 * f + 1] / 32768.0;
    leftSq += l * l;
    rightSq += r * r;
    // A sign change since the previous left sample is one crossing. A sine has two per cycle: 440
    // * 0.25 * 2 = 220. Frame 0 has no predecessor.
    if (f > 0 && (s[2 * (f - 1)] < 0) != (s[2 * f] < 0)) ++crossings;
  }
  double n = static_cast<double>(clip->frames());
  EXPECT_NEAR(std::sqrt(leftSq / n), 0.5 / std::sqrt(2.0), 0.06);
  // Were the channels mixed up or blended, the left tone, with an RMS near 0.354, would show here.
  EXPECT_LT(std::sqrt(rightSq / n), 0.03);
  EXPECT_NEAR(crossings, 220, 12);
}

TEST(AudioClipDecode, OggCutShortKeepsWhatDecodedOrRefuses) {
  // A stream cut mid-audio is what a partial download looks like: either the
  // decodable part or a clean refusal, never a crash.
  std::string bytes = readData("audio/tone_stereo.ogg");
  for (size_t cut : {bytes.size() - 1, bytes.size() * 3 / 4, bytes.size() / 2}) {
    std::string err;
    auto clip = AudioClip::decode("part", bytes.substr(0, cut), err);
    // The whole clip has at most 2064 frames by the test above, so a cut one may not exceed 2100.
    if (clip)
      EXPECT_LE(clip->frames(), 2100u) << cut;
    else
      EXPECT_NE(err.find("Ogg Vorbis:"), std::string::npos) << cut << ": " << err;
  }
}

// ---- through a content folder ----------------------------------------------

class AudioClipAssets : public test::EngineFixture {
 protected:
  AudioClipAssets() { engine_->settings().set("audio.backend", "silent"); }

  // Lists the clip under the name "beep", which the scene uses to refer to it, and makes the
  // folder the engine's main content. The scene is not loaded here: the caller does that and
  // checks the outcome. The file name is pasted into the JSON as it is, so it must need no
  // escaping.
  void load(const std::string& clipFile, const std::string& clipBytes) {
    std::string dir = writeContent({
        {"build.json", R"({"scenes": ["AudioRoom"]})"},
        {"assets.json", R"({"AudioClip": {"beep": ")" + clipFile + R"("}})"},
        {clipFile, clipBytes},
        {"scenes/AudioRoom.json", R"({"objects": [{"name": "Speaker", "components": [
            {"type": "AudioSource", "fields": {"clip": {"asset": "beep"}, "loop": true}}]}]})"},
    });
    engine_->setMainContent(std::make_unique<FolderSource>(dir));
  }
};

TEST_F(AudioClipAssets, SceneReferencesAListedClipAndPlaysItOnAwake) {
  // 800 mono samples at 8000 per second last 0.1 s.
  load("sounds/beep.wav", wavBytes({1, 8000, 16}, std::vector<int>(800, 1000)));
  ASSERT_TRUE(engine_->loadSceneNow("AudioRoom"));
  auto* source = engine_->findFirst<AudioSource>();
  ASSERT_TRUE(source);
  ASSERT_TRUE(source->clip);
  EXPECT_EQ(source->clip.name(), "beep");
  EXPECT_DOUBLE_EQ(source->clip->length(), 0.1);
  EXPECT_TRUE(source->isPlaying());
  // Ten frames of 0.02 s cover twice the clip's length, so a source that did not loop would have
  // ended.
  frames(10);
  EXPECT_TRUE(source->isPlaying()) << "loops";
}

TEST_F(AudioClipAssets, EveryNewEngineKnowsTheKind) {
  // Type lists register once per process; the kind must reach each engine.
  EXPECT_TRUE(engine_->assets().hasKind("AudioClip"));
  engine_.reset();
  // This engine lacks the silent setting made in the constructor; the test asks about the kind and
  // plays nothing.
  engine_ = std::make_unique<Engine>();
  EXPECT_TRUE(engine_->assets().hasKind("AudioClip"));
}

TEST_F(AudioClipAssets, AMalformedClipFailsTheSceneWithOneErrorNamingTheFile) {
  // A RIFF/WAVE head followed by a chunk tag and nothing more, 16 bytes with the zeros counted.
  load("sounds/beep.wav", std::string("RIFF\x10\0\0\0WAVEjunk", 16));
  EXPECT_FALSE(engine_->loadSceneNow("AudioRoom"));
  // One error for the whole failure: the decoder's refusal must not be logged again by the scene
  // load.
  EXPECT_EQ(log_.count(LogLevel::Error), 1);
  EXPECT_TRUE(log_.contains("sounds/beep.wav"))
      << (log_.lines().empty() ? "" : log_.lines()[0].text);
  // The failed load leaves no half-built Speaker behind.
  EXPECT_FALSE(engine_->findFirst<AudioSource>());
}

}  // namespace
}  // namespace tw
