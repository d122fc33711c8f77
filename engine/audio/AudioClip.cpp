#include "engine/audio/AudioClip.h"

#include <algorithm>
#include <cstring>

#include <vorbis/vorbisfile.h>

#include "engine/scene/AssetDatabase.h"

namespace tw {
namespace {

// Larger clips are refused rather than decoded into gigabytes; a game clip
// is seconds long, and even ten minutes of stereo at 48 kHz is far below this.
constexpr size_t kMaxSamples = size_t{1} << 27;
constexpr int kMaxSampleRate = 384000;

// Joins the bytes low first, so the result does not depend on the machine's byte order or on
// alignment: 0x44 0xAC gives 0xAC44, which is 44100.
uint16_t readU16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t readU32(const unsigned char* p) {
  // Each byte is widened before its shift; a top byte of 0x80 or more shifted by 24 would not fit
  // a signed int.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The reason carries no format prefix, as each decoder adds its own. Passing also means the rate
// fits the int the clip stores.
bool checkShape(int channels, long rate, std::string& err) {
  if (channels < 1 || channels > 2) {
    err = std::to_string(channels) + " channels (only mono and stereo are played)";
    return false;
  }
  if (rate < 1 || rate > kMaxSampleRate) {
    err = "sample rate " + std::to_string(rate) + " is out of range";
    return false;
  }
  return true;
}

// ---- Ogg Vorbis from memory ---------------------------------------------

struct MemoryReader {
  const char* data;
  size_t size;
  // Stays within 0 .. size, so size - pos in memRead cannot wrap.
  size_t pos;
};

// Follows fread: whole items only, and 0 at the end of the data. With 10 bytes left, a request for
// 5 items of 4 bytes gives 2 items and moves pos by 8.
size_t memRead(void* out, size_t size, size_t count, void* src) {
  auto* r = static_cast<MemoryReader*>(src);
  if (size == 0) return 0;
  size_t items = std::min(count, (r->size - r->pos) / size);
  std::memcpy(out, r->data + r->pos, items * size);
  r->pos += items * size;
  return items;
}

int memSeek(void* src, ogg_int64_t offset, int whence) {
  auto* r = static_cast<MemoryReader*>(src);
  ogg_int64_t base = whence == SEEK_SET   ? 0
                     : whence == SEEK_CUR ? static_cast<ogg_int64_t>(r->pos)
                     : whence == SEEK_END ? static_cast<ogg_int64_t>(r->size)
                                          : -1;
  if (base < 0) return -1;
  ogg_int64_t to = base + offset;
  // The end itself is a valid position; a refused seek leaves pos as it was.
  if (to < 0 || to > static_cast<ogg_int64_t>(r->size)) return -1;
  r->pos = static_cast<size_t>(to);
  return 0;
}

long memTell(void* src) {
  return static_cast<long>(static_cast<MemoryReader*>(src)->pos);
}

const char* vorbisError(long code) {
  switch (code) {
    case OV_EREAD:
      return "read error";
    case OV_ENOTVORBIS:
      return "not Vorbis data";
    case OV_EVERSION:
      return "unsupported Vorbis version";
    case OV_EBADHEADER:
      return "bad Vorbis header";
    case OV_EFAULT:
      return "decoder fault";
    case OV_EBADLINK:
      return "corrupt stream link";
    case OV_EINVAL:
      return "invalid stream";
    default:
      return "undecodable stream";
  }
}

}  // namespace

AudioClip::AudioClip(std::string name, int sampleRate, int channels, std::vector<int16_t> samples)
    : Asset(std::move(name)),
      sampleRate_(sampleRate > 0 ? sampleRate : 1),
      channels_(channels == 2 ? 2 : 1),
      samples_(std::move(samples)) {
  // Keeps whole frames only: 5 values in stereo become 4.
  samples_.resize(samples_.size() - samples_.size() % static_cast<size_t>(channels_));
}

std::shared_ptr<AudioClip> AudioClip::decode(std::string_view name, std::string_view bytes,
                                             std::string& err) {
  if (bytes.size() >= 4 && bytes.substr(0, 4) == "RIFF") return decodeWav(name, bytes, err);
  if (bytes.size() >= 4 && bytes.substr(0, 4) == "OggS") return decodeOgg(name, bytes, err);
  err = "not a WAV or Ogg Vorbis file";
  return nullptr;
}

std::shared_ptr<AudioClip> AudioClip::decodeWav(std::string_view name, std::string_view bytes,
                                                std::string& err) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t size = bytes.size();
  if (size < 12 || std::memcmp(p, "RIFF", 4) != 0 || std::memcmp(p + 8, "WAVE", 4) != 0) {
    err = "WAV: not a RIFF/WAVE file";
    return nullptr;
  }
  // The RIFF size field is often wrong in files written by streaming tools,
  // so the chunks are walked against the real byte count instead.
  const unsigned char* fmt = nullptr;
  size_t fmtSize = 0;
  const unsigned char* data = nullptr;
  size_t dataSize = 0;
  size_t pos = 12;
  // pos never passes size, so the unsigned difference cannot wrap. Fewer than 8 bytes left cannot
  // hold a chunk header and are ignored.
  while (size - pos >= 8) {
    const unsigned char* id = p + pos;
    size_t chunk = readU32(p + pos + 4);
    pos += 8;
    // Compared with the bytes left rather than as pos + chunk, so no sum can overflow where size_t
    // has 32 bits.
    if (chunk > size - pos) {
      err = "WAV: chunk '" + std::string(reinterpret_cast<const char*>(id), 4) +
            "' runs past the end of the file";
      return nullptr;
    }
    // The first chunk of each kind counts; later duplicates are skipped.
    if (std::memcmp(id, "fmt ", 4) == 0 && !fmt) {
      fmt = p + pos;
      fmtSize = chunk;
    } else if (std::memcmp(id, "data", 4) == 0 && !data) {
      data = p + pos;
      dataSize = chunk;
    }
    // Chunks are padded to an even length, so a chunk of 5 bytes advances pos by 6.
    pos += chunk + (chunk & 1);
    if (pos > size) pos = size;  // a pad byte missing after the last chunk
  }
  if (!fmt) return err = "WAV: no 'fmt ' chunk", nullptr;
  if (!data) return err = "WAV: no 'data' chunk", nullptr;
  if (fmtSize < 16) return err = "WAV: 'fmt ' chunk is too short", nullptr;

  uint16_t format = readU16(fmt);
  int channels = readU16(fmt + 2);
  // Where long has 32 bits, a rate of 2^31 or more turns negative here, and checkShape still
  // refuses it.
  long rate = static_cast<long>(readU32(fmt + 4));
  int blockAlign = readU16(fmt + 12);
  int bits = readU16(fmt + 14);
  constexpr uint16_t kPcm = 1, kExtensible = 0xFFFE;
  if (format == kExtensible) {
    // The sub-format GUID starts with the plain format code.
    if (fmtSize < 40) return err = "WAV: extensible 'fmt ' chunk is too short", nullptr;
    format = readU16(fmt + 24);
  }
  if (format != kPcm) {
    err = "WAV: format " + std::to_string(format) + " is not PCM";
    return nullptr;
  }
  if (bits != 8 && bits != 16) {
    err = "WAV: " + std::to_string(bits) + "-bit samples (only 8 and 16 bit are read)";
    return nullptr;
  }
  std::string shapeErr;
  if (!checkShape(channels, rate, shapeErr)) return err = "WAV: " + shapeErr, nullptr;
  // Stereo at 16 bits must give 2 * 16 / 8 = 4. The check also rules out zero, which the division
  // below relies on, and keeps the sample reads inside the chunk.
  if (blockAlign != channels * bits / 8) {
    err = "WAV: block size " + std::to_string(blockAlign) + " does not match " +
          std::to_string(channels) + " channels of " + std::to_string(bits) + " bits";
    return nullptr;
  }
  // A trailing partial frame is dropped, as players do.
  size_t frames = dataSize / static_cast<size_t>(blockAlign);
  if (frames == 0) return err = "WAV: the 'data' chunk holds no samples", nullptr;
  // 10 data bytes of 16-bit stereo make 2 frames and 4 samples; the last 2 bytes go unread.
  size_t count = frames * static_cast<size_t>(channels);
  if (count > kMaxSamples) return err = "WAV: too long to decode", nullptr;

  std::vector<int16_t> samples(count);
  if (bits == 8) {
    // 8-bit WAV samples are unsigned with silence at 128: 0 becomes -32768, 128 becomes 0 and 255
    // becomes 32512.
    for (size_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>((data[i] - 128) * 256);
  } else {
    for (size_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(readU16(data + 2 * i));
  }
  return std::make_shared<AudioClip>(std::string(name), static_cast<int>(rate), channels,
                                     std::move(samples));
}

std::shared_ptr<AudioClip> AudioClip::decodeOgg(std::string_view name, std::string_view bytes,
                                                std::string& err) {
  MemoryReader reader{bytes.data(), bytes.size(), 0};
  // There is no close callback because the reader only borrows the caller's bytes.
  ov_callbacks callbacks{memRead, memSeek, nullptr, memTell};
  OggVorbis_File vf;
  // On failure the library has already released what it set up.
  if (int r = ov_open_callbacks(&reader, &vf, nullptr, 0, callbacks); r < 0) {
    err = std::string("Ogg Vorbis: ") + vorbisError(r);
    return nullptr;
  }
  // Declared only after a successful open, so ov_clear runs on every later return but not after a
  // failed open.
  struct Closer {
    OggVorbis_File* f;
    ~Closer() { ov_clear(f); }
  } closer{&vf};

  const vorbis_info* info = ov_info(&vf, -1);
  if (!info) return err = "Ogg Vorbis: no stream information", nullptr;
  const int channels = info->channels;
  const long rate = info->rate;
  std::string shapeErr;
  if (!checkShape(channels, rate, shapeErr)) return err = "Ogg Vorbis: " + shapeErr, nullptr;

  std::vector<int16_t> samples;
  // Only a hint for reserving: a negative or oversized total skips it, and the loop enforces the
  // limit on what is really decoded.
  ogg_int64_t total = ov_pcm_total(&vf, -1);
  if (total > 0 && static_cast<uint64_t>(total) * static_cast<uint64_t>(channels) <= kMaxSamples)
    samples.reserve(static_cast<size_t>(total) * static_cast<size_t>(channels));

  int16_t buffer[4096];
  int section = 0;
  int lastSection = -1;
  for (;;) {
    // Asks for little-endian, 16-bit, signed samples. The result is a byte count that may be less
    // than the buffer, 0 at the end, or a negative code.
    long got = ov_read(&vf, reinterpret_cast<char*>(buffer), sizeof buffer, 0, 2, 1, &section);
    if (got == 0) break;
    if (got == OV_HOLE) continue;  // a gap in the data; the decoder resynchronises
    if (got < 0) {
      err = std::string("Ogg Vorbis: ") + vorbisError(got);
      return nullptr;
    }
    if (section != lastSection) {
      // Chained streams may change shape between links; one clip has one.
      const vorbis_info* link = ov_info(&vf, section);
      // The first link is accepted as it is, since its shape is the one later links must match.
      if (lastSection >= 0 && (!link || link->channels != channels || link->rate != rate)) {
        err = "Ogg Vorbis: a chained stream changes channels or sample rate";
        return nullptr;
      }
      lastSection = section;
    }
    size_t n = static_cast<size_t>(got) / sizeof(int16_t);
    if (samples.size() + n > kMaxSamples) return err = "Ogg Vorbis: too long to decode", nullptr;
    samples.insert(samples.end(), buffer, buffer + n);
  }
  if (samples.size() < static_cast<size_t>(channels))
    return err = "Ogg Vorbis: the stream holds no samples", nullptr;
  return std::make_shared<AudioClip>(std::string(name), static_cast<int>(rate), channels,
                                     std::move(samples));
}

void registerAudioAssetKinds(AssetDatabase& db) {
  db.registerKind(AudioClip::kAssetKind,
                  [](std::string_view name, const std::string& path, const std::string* bytes,
                     std::string& err) -> std::shared_ptr<Asset> {
                    if (!bytes) {
                      err = "AudioClip " + std::string(name) + " lists no file";
                      return nullptr;
                    }
                    auto clip = AudioClip::decode(name, *bytes, err);
                    if (!clip) err = path + ": " + err;
                    return clip;
                  });
}

}  // namespace tw
