#pragma once
// Glyphs rendered with FreeType into one coverage atlas (a byte a pixel) that
// the drawing device uploads whenever its generation changes. Fonts are tried
// in order for each character (a regular face, then fallbacks); a character
// no font has draws as the first font's missing-glyph box.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tw {

class FontAtlas {
 public:
  static constexpr int kSize = 1024;

  struct Glyph {
    // Atlas coordinates, 0..1, v from the top.
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    int width = 0, height = 0;
    int bearingX = 0, bearingY = 0;  // from the pen to the bitmap's top left
    float advance = 0;
  };

  FontAtlas();
  ~FontAtlas();
  FontAtlas(const FontAtlas&) = delete;
  FontAtlas& operator=(const FontAtlas&) = delete;

  // Adds a font file (the first is the main one, later ones fallbacks);
  // false with the reason in `err`.
  bool addFont(const std::string& path, bool bold, std::string& err);
  // The system's fonts: DejaVu Sans, regular and bold.
  bool addDefaultFonts(std::string& err);
  bool ready() const;

  // The glyph of a character at a pixel size (6..160), made on first use.
  const Glyph& glyph(uint32_t codepoint, int pixelSize, bool bold);
  float lineHeight(int pixelSize) const { return static_cast<float>(pixelSize) * 1.17f; }
  float ascent(int pixelSize) const { return static_cast<float>(pixelSize) * 0.93f; }

  // Where plain colours sample: inside the solid corner block.
  static constexpr float kSolidU = 2.0f / kSize;
  static constexpr float kSolidV = 2.0f / kSize;

  const std::vector<uint8_t>& pixels() const { return pixels_; }
  uint32_t generation() const { return generation_; }

  // The next character of UTF-8 text from `i` (moved past it); a byte that
  // starts no valid sequence reads as U+FFFD and is skipped alone.
  static uint32_t nextCodepoint(std::string_view text, size_t& i);

 private:
  struct Face;
  bool place(int w, int h, int& x, int& y);
  void reset();

  std::vector<std::unique_ptr<Face>> faces_;
  void* library_ = nullptr;
  std::unordered_map<uint64_t, Glyph> glyphs_;
  std::vector<uint8_t> pixels_;
  uint32_t generation_ = 1;
  int penX_ = 5, penY_ = 1, rowHeight_ = 0;
};

}  // namespace tw
