#pragma once
// An image decoded to 8-bit RGBA, rows from the top. The drawing layer
// uploads it once; the pixels stay readable for tests and screenshots.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Asset.h"

namespace tw {

class Texture : public Asset {
 public:
  static constexpr const char* kAssetKind = "Texture";
  // Larger images are refused rather than decoded into a huge allocation.
  static constexpr int kMaxSide = 8192;

  Texture(std::string name, int width, int height, std::vector<uint8_t> rgba);

  int width() const { return width_; }
  int height() const { return height_; }
  const std::vector<uint8_t>& pixels() const { return rgba_; }
  // RGBA of the pixel at x, y (y from the top); zeros outside.
  uint32_t pixel(int x, int y) const;

  // PNG, JPEG, BMP or TGA bytes; null with the reason in `err`. The decoded
  // size comes out of the image budget (engine/core/ImageBudget.h) before
  // anything is decoded; *pastSceneBudget tells a refusal because the scene
  // load's images have spent theirs. A PNG whose data inflates past what
  // its header promises is stopped while it inflates.
  static std::shared_ptr<Texture> decode(std::string_view name, std::string_view bytes,
                                         std::string& err, bool* pastSceneBudget = nullptr);
  // PNG bytes of RGBA pixels, rows from the top (screenshots, test images).
  static std::string encodePng(int width, int height, const uint8_t* rgba);
  std::string encodePng() const { return encodePng(width_, height_, rgba_.data()); }

 private:
  int width_;
  int height_;
  std::vector<uint8_t> rgba_;
};

// A sprite with pixels: what assets.json lists as a Sprite with an image
// file. A sprite listed without a file stays a plain name (drawn as its
// image's colour).
class TexturedSprite : public Sprite {
 public:
  TexturedSprite(std::string name, std::shared_ptr<const Texture> t)
      : Sprite(std::move(name)), texture_(std::move(t)) {}
  const std::shared_ptr<const Texture>& texture() const { return texture_; }

 private:
  std::shared_ptr<const Texture> texture_;
};

}  // namespace tw
