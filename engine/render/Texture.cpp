#include "engine/render/Texture.h"

#include <cstring>

#include <stb_image.h>
#include <stb_image_write.h>
#include <zlib.h>

#include "engine/core/ImageBudget.h"

namespace tw {
namespace {

uint32_t bigEndian32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The PNG decoder grows its buffer for as long as the compressed pixels
// inflate, whatever the header says (a 1 x 1 image whose data inflates to a
// gigabyte takes a gigabyte). The data is inflated here first into a small
// scratch buffer, counting, and stopped as soon as it passes what the
// header's size promises. Empty when it does not (or when the file is no
// PNG this can follow: the decoder then says why it is not).
std::string pngInflateProblem(std::string_view bytes) {
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t size = bytes.size();
  if (size < 8 || std::memcmp(p, kSignature, 8) != 0) return {};
  uint64_t expected = 0;
  bool rawDeflate = false;  // Apple's CgBI files leave out the zlib header
  z_stream z{};
  bool started = false;
  struct End {
    z_stream& z;
    bool& started;
    ~End() {
      if (started) inflateEnd(&z);
    }
  } end{z, started};
  unsigned char scratch[16384];
  uint64_t inflated = 0;
  for (size_t at = 8; at + 12 <= size;) {
    const uint32_t length = bigEndian32(p + at);
    const unsigned char* type = p + at + 4;
    if (length > size - at - 12) return {};
    const unsigned char* data = p + at + 8;
    at += 12 + size_t(length);
    if (std::memcmp(type, "CgBI", 4) == 0) rawDeflate = true;
    if (std::memcmp(type, "IHDR", 4) == 0 && length >= 13) {
      const uint64_t w = bigEndian32(data), h = bigEndian32(data + 4);
      const int depth = data[8], colour = data[9], interlace = data[12];
      const int channels = colour == 0   ? 1
                           : colour == 2 ? 3
                           : colour == 3 ? 1
                           : colour == 4 ? 2
                                         : 4;
      const uint64_t bitsPerPixel = uint64_t(channels) * uint64_t(depth);
      auto rows = [&](uint64_t pw, uint64_t ph) {
        return pw && ph ? ph * ((pw * bitsPerPixel + 7) / 8 + 1) : 0;  // a filter byte a row
      };
      if (interlace == 0) {
        expected = rows(w, h);
      } else {
        static constexpr int kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (const auto& q : kPass) {
          uint64_t pw = w > uint64_t(q[0]) ? (w - q[0] + q[2] - 1) / q[2] : 0;
          uint64_t ph = h > uint64_t(q[1]) ? (h - q[1] + q[3] - 1) / q[3] : 0;
          expected += rows(pw, ph);
        }
      }
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      if (!started) {
        if ((rawDeflate ? inflateInit2(&z, -15) : inflateInit(&z)) != Z_OK) return {};
        started = true;
      }
      z.next_in = const_cast<unsigned char*>(data);
      z.avail_in = length;
      while (z.avail_in > 0) {
        z.next_out = scratch;
        z.avail_out = sizeof scratch;
        int r = inflate(&z, Z_NO_FLUSH);
        inflated += sizeof scratch - z.avail_out;
        if (inflated > expected)
          return "its pixel data inflates past the " + std::to_string(expected) +
                 " bytes its header promises";
        if (r == Z_STREAM_END) return {};
        if (r != Z_OK && r != Z_BUF_ERROR) return {};  // damaged: the decoder says so
        if (r == Z_BUF_ERROR && z.avail_out == sizeof scratch) break;
      }
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      break;
    }
  }
  return {};
}

}  // namespace

Texture::Texture(std::string name, int width, int height, std::vector<uint8_t> rgba)
    : Asset(std::move(name)), width_(width), height_(height), rgba_(std::move(rgba)) {}

uint32_t Texture::pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  // Widened to size_t before multiplying. The bytes pack with red highest, so opaque red reads
  // 0xFF0000FF.
  const uint8_t* p = &rgba_[(static_cast<size_t>(y) * width_ + x) * 4];
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}

std::shared_ptr<Texture> Texture::decode(std::string_view name, std::string_view bytes,
                                         std::string& err, bool* pastSceneBudget) {
  if (pastSceneBudget) *pastSceneBudget = false;
  const std::string label = "Texture " + std::string(name);
  if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX)) {
    err = label + ": no image data";
    return nullptr;
  }
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int len = static_cast<int>(bytes.size());
  int w = 0, h = 0, n = 0;
  if (!stbi_info_from_memory(data, len, &w, &h, &n)) {
    err = label + ": not an image we can read (" + stbi_failure_reason() + ")";
    return nullptr;
  }
  if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) {
    err = label + ": " + std::to_string(w) + "x" + std::to_string(h) + " is too large";
    return nullptr;
  }
  const uint64_t decoded = uint64_t(w) * uint64_t(h) * 4;
  std::string why;
  if (!ImageBudget::take(decoded, why, pastSceneBudget)) {
    err = label + ": " + std::to_string(w) + "x" + std::to_string(h) + " " + why;
    return nullptr;
  }
  if (why = pngInflateProblem(bytes); !why.empty()) {
    ImageBudget::giveBack(decoded);
    err = label + ": " + why;
    return nullptr;
  }
  stbi_uc* px = stbi_load_from_memory(data, len, &w, &h, &n, 4);
  if (!px) {
    ImageBudget::giveBack(decoded);
    err = label + ": cannot decode (" + stbi_failure_reason() + ")";
    return nullptr;
  }
  std::vector<uint8_t> rgba(px, px + static_cast<size_t>(w) * h * 4);
  stbi_image_free(px);
  return std::make_shared<Texture>(std::string(name), w, h, std::move(rgba));
}

std::string Texture::encodePng(int width, int height, const uint8_t* rgba) {
  std::string out;
  if (width < 1 || height < 1 || !rgba) return out;
  // stb may hand over the PNG in several pieces, so the callback appends.
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) {
        static_cast<std::string*>(ctx)->append(static_cast<const char*>(data),
                                               static_cast<size_t>(size));
      },
      &out, width, height, 4, rgba, width * 4);
  return out;
}

}  // namespace tw
