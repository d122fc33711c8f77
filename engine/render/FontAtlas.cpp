/*
 * Renders characters with FreeType into a single texture, on demand. A request looks in the glyph
 * cache first, then picks a face, renders, finds room and copies the bitmap in. When no room is
 * left the whole atlas is emptied and fills again from later requests. Changes to the pixels raise
 * the generation, which tells the drawing side to upload again.
 */
#include "engine/render/FontAtlas.h"

#include <algorithm>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H

namespace tw {

struct FontAtlas::Face {
  FT_Face face = nullptr;
  bool bold = false;
  ~Face() {
    if (face) FT_Done_Face(face);
  }
};

FontAtlas::FontAtlas() : pixels_(static_cast<size_t>(kSize) * kSize, 0) {
  reset();
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) == 0) library_ = lib;
}

FontAtlas::~FontAtlas() {
  // FT_Done_FreeType also frees faces still open, so they must close first or ~Face would release
  // them a second time.
  faces_.clear();
  if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

bool FontAtlas::addFont(const std::string& path, bool bold, std::string& err) {
  if (!library_) return err = "FreeType did not start", false;
  auto f = std::make_unique<Face>();
  if (FT_New_Face(static_cast<FT_Library>(library_), path.c_str(), 0, &f->face) != 0) {
    f->face = nullptr;
    err = "font " + path + " cannot be read";
    return false;
  }
  f->bold = bold;
  faces_.push_back(std::move(f));
  return true;
}

// The system's DejaVu fonts; the Android app ships its own copies.
#ifndef TWINFORM_FONT_DIR
#define TWINFORM_FONT_DIR "/usr/share/fonts/truetype/dejavu/"
#endif

bool FontAtlas::addDefaultFonts(std::string& err) {
  const std::string dir = TWINFORM_FONT_DIR;
  bool ok = addFont(dir + "DejaVuSans.ttf", false, err);
  std::string ignored;
  // A missing bold font is no failure: glyph() then finds bold characters in the regular face on
  // its second pass.
  addFont(dir + "DejaVuSans-Bold.ttf", true, ignored);
  return ok;
}

bool FontAtlas::ready() const {
  return !faces_.empty();
}

void FontAtlas::reset() {
  glyphs_.clear();
  std::fill(pixels_.begin(), pixels_.end(), 0);
  // A solid block in the corner: plain colours sample it, so shapes and text
  // share one texture and one draw call.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) pixels_[static_cast<size_t>(y) * kSize + x] = 255;
  // Column 4 stays empty between the solid block and the first glyph.
  penX_ = 5;
  penY_ = 1;
  rowHeight_ = 0;
  ++generation_;
}

bool FontAtlas::place(int w, int h, int& x, int& y) {
  if (w + 2 > kSize || h + 2 > kSize) return false;
  // Glyphs fill rows from left to right, a pixel apart. With penX_ at 1000 a glyph 30 wide needs
  // 1031, so it opens a new row below the tallest glyph of this one.
  if (penX_ + w + 1 > kSize) {
    penX_ = 1;
    penY_ += rowHeight_ + 1;
    rowHeight_ = 0;
  }
  if (penY_ + h + 1 > kSize) return false;
  x = penX_;
  y = penY_;
  penX_ += w + 1;
  rowHeight_ = std::max(rowHeight_, h);
  return true;
}

// The reference points into the cache, which a later call may empty, so copy the glyph if it must
// outlast the next call.
const FontAtlas::Glyph& FontAtlas::glyph(uint32_t cp, int size, bool bold) {
  static const Glyph none;
  size = std::clamp(size, 6, 160);
  // The clamped size fits in bits 1 to 8 and bold in bit 0, so keys cannot collide: 'A' (65) at
  // size 20, regular, gives 65 * 65536 + 40.
  const uint64_t key = static_cast<uint64_t>(cp) << 16 | static_cast<uint64_t>(size) << 1 | bold;
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
  if (faces_.empty()) return none;
  // The first face of the asked style that has the character, then any face
  // that has it, then the main face's missing-glyph box.
  Face* use = nullptr;
  FT_UInt index = 0;
  for (int pass = 0; pass < 2 && !use; ++pass)
    for (auto& f : faces_) {
      if (pass == 0 && f->bold != bold) continue;
      if (FT_UInt i = FT_Get_Char_Index(f->face, cp)) {
        use = f.get();
        index = i;
        break;
      }
    }
  if (!use) use = faces_.front().get();
  FT_Face face = use->face;
  Glyph g;
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)) == 0 &&
      FT_Load_Glyph(face, index, FT_LOAD_RENDER) == 0) {
    FT_GlyphSlot s = face->glyph;
    const FT_Bitmap& bm = s->bitmap;
    g.width = static_cast<int>(bm.width);
    g.height = static_cast<int>(bm.rows);
    g.bearingX = s->bitmap_left;
    g.bearingY = s->bitmap_top;
    g.advance = static_cast<float>(s->advance.x) / 64.0f;
    int x = 0, y = 0;
    if (g.width > 0 && g.height > 0) {
      if (!place(g.width, g.height, x, y)) {
        // Full: start again; what is drawn this frame comes back next frame.
        reset();
        if (!place(g.width, g.height, x, y)) return none;
      }
      for (int row = 0; row < g.height; ++row)
        std::memcpy(&pixels_[static_cast<size_t>(y + row) * kSize + x],
                    bm.buffer + static_cast<ptrdiff_t>(row) * bm.pitch,
                    static_cast<size_t>(g.width));
      ++generation_;
      g.u0 = static_cast<float>(x) / kSize;
      g.v0 = static_cast<float>(y) / kSize;
      g.u1 = static_cast<float>(x + g.width) / kSize;
      g.v1 = static_cast<float>(y + g.height) / kSize;
    }
  }
  // Characters without a bitmap, such as the space, and ones that failed to render are cached too,
  // so they are not tried again.
  return glyphs_.emplace(key, g).first->second;
}

uint32_t FontAtlas::nextCodepoint(std::string_view s, size_t& i) {
  const auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  uint8_t c = b(i);
  int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (len == 1) {
    ++i;
    return c;
  }
  if (len == 0 || i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  // Keeps the value bits of the first byte: for E2 82 AC that is 0x2, which the loop grows to 0x82
  // and then 0x20AC.
  uint32_t cp = c & (0x7F >> len);
  for (int k = 1; k < len; ++k) {
    uint8_t x = b(i + k);
    if ((x & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = cp << 6 | (x & 0x3F);
  }
  // Rejects values spelled with more bytes than they need: C0 80 decodes to 0, below the 0x80 a
  // two-byte form must reach.
  static const uint32_t minOf[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < minOf[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += static_cast<size_t>(len);
  return cp;
}

}  // namespace tw
