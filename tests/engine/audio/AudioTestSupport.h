#pragma once
// Small helpers of the audio tests: WAV bytes written by hand (so malformed
// variants are one edit away) and clips made straight from samples.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/AppSettings.h"
#include "support/EngineFixture.h"

namespace tw::test {

inline void putU16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>(v >> 8);
}
inline void putU32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
}

struct WavShape {
  int channels = 1;
  int rate = 8000;
  int bits = 16;
  bool extensible = false;
  bool listChunkFirst = false;  // an odd-sized chunk before "fmt " (needs its pad byte)
};

// `values` are the stored sample values: 0..255 for 8 bit, signed for 16 bit.
inline std::string wavBytes(const WavShape& w, const std::vector<int>& values) {
  std::string data;
  for (int v : values) {
    if (w.bits == 8)
      data += static_cast<char>(v & 0xff);
    else
      putU16(data, static_cast<uint16_t>(static_cast<int16_t>(v)));
  }
  std::string fmt;
  putU16(fmt, w.extensible ? 0xFFFE : 1);
  putU16(fmt, static_cast<uint16_t>(w.channels));
  putU32(fmt, static_cast<uint32_t>(w.rate));
  putU32(fmt, static_cast<uint32_t>(w.rate * w.channels * w.bits / 8));
  putU16(fmt, static_cast<uint16_t>(w.channels * w.bits / 8));
  putU16(fmt, static_cast<uint16_t>(w.bits));
  if (w.extensible) {
    putU16(fmt, 22);
    putU16(fmt, static_cast<uint16_t>(w.bits));
    putU32(fmt, w.channels == 2 ? 3 : 4);
    putU16(fmt, 1);  // PCM sub-format GUID
    fmt += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
  }
  std::string body = "WAVE";
  if (w.listChunkFirst) {
    body += "LIST";
    putU32(body, 3);
    body += std::string("abc\0", 4);
  }
  body += "fmt ";
  putU32(body, static_cast<uint32_t>(fmt.size()));
  body += fmt;
  body += "data";
  putU32(body, static_cast<uint32_t>(data.size()));
  body += data;
  std::string out = "RIFF";
  putU32(out, static_cast<uint32_t>(body.size()));
  return out + body;
}

// The OpenAL output of the test program: OpenAL Soft's wave-file writer, so
// nothing is heard even on a machine with speakers, and what a device played
// can be read back from `file` once the device is closed. OpenAL Soft reads
// its driver list and settings once a process, at its first call, so every
// test file asks for this at start-up, before any test runs.
struct WaveOutput {
  bool ready = false;
  std::string file;
};

inline const WaveOutput& waveOutput() {
  static const WaveOutput out = [] {
    WaveOutput w;
    std::string dir = makeTempDir();
    if (dir.empty()) return w;
    w.file = dir + "/out.wav";
    const std::string conf = dir + "/alsoft.conf";
    std::ofstream(conf) << "[general]\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n"
                           "hrtf = false\n[wave]\nfile = "
                        << w.file << "\n";
    w.ready =
        setenv("ALSOFT_DRIVERS", "wave", 1) == 0 && setenv("ALSOFT_CONF", conf.c_str(), 1) == 0;
    return w;
  }();
  return out;
}

// A mono clip of `seconds` at 1 kHz, so lengths come out exact.
inline std::shared_ptr<AudioClip> silentClip(const std::string& name, double seconds) {
  return std::make_shared<AudioClip>(
      name, 1000, 1, std::vector<int16_t>(static_cast<size_t>(seconds * 1000 + 0.5)));
}

}  // namespace tw::test
