/*
 * Turns image bytes into RGBA pixels and back into PNG through the stb libraries. Decoding checks
 * the length, then the size the image header gives, and decodes pixels last, so an oversized image
 * is refused before its pixels are allocated.
 */
#include "engine/render/Texture.h"

#include <stb_image.h>
#include <stb_image_write.h>

namespace tw {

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
                                         std::string& err) {
  const std::string label = "Texture " + std::string(name);
  // stb takes the length as an int, so longer input is refused before the cast below.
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
  // The final 4 asks for four channels whatever the file has; `n` still reports the file's own
  // count.
  stbi_uc* px = stbi_load_from_memory(data, len, &w, &h, &n, 4);
  if (!px) {
    err = label + ": cannot decode (" + stbi_failure_reason() + ")";
    return nullptr;
  }
  // Copied into the vector so that stb's buffer can be freed at once.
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
