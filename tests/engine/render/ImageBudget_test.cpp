// Images whose decoded size is out of proportion to their file: refused from
// the header before they are decoded, or stopped while their data inflates,
// one at a time and for all the images of one scene load together.
#include "engine/core/ImageBudget.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include "engine/core/AppSettings.h"
#include "engine/render/Texture.h"
#include "engine/runtime/Engine.h"
#include "engine/ui/Image.h"
#include "support/EngineFixture.h"

namespace tw {
namespace {

std::string be32(uint32_t v) {
  return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
std::string chunk(const std::string& type, const std::string& data) {
  std::string body = type + data;
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
  return be32(uint32_t(data.size())) + body + be32(uint32_t(crc));
}
// `zeros` zero bytes, deflated: the pixel data of an all-black image when it
// is as long as the header promises.
std::string deflatedZeros(size_t zeros) {
  z_stream z{};
  deflateInit(&z, 9);
  std::string in(65536, '\0'), out, buf(65536, '\0');
  for (size_t left = zeros;;) {
    size_t n = std::min(left, in.size());
    left -= n;
    z.next_in = reinterpret_cast<Bytef*>(in.data());
    z.avail_in = uInt(n);
    int flush = left ? Z_NO_FLUSH : Z_FINISH;
    int r;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buf.data());
      z.avail_out = uInt(buf.size());
      r = deflate(&z, flush);
      out.append(buf.data(), buf.size() - z.avail_out);
    } while (z.avail_out == 0);
    if (r == Z_STREAM_END) break;
  }
  deflateEnd(&z);
  return out;
}
// An RGBA PNG of w x h whose pixel data is `data` (a zlib stream).
std::string png(uint32_t w, uint32_t h, const std::string& data, int interlace = 0) {
  std::string ihdr = be32(w) + be32(h) + std::string{8, 6, 0, 0, char(interlace)};
  return "\x89PNG\r\n\x1a\n" + chunk("IHDR", ihdr) + chunk("IDAT", data) + chunk("IEND", "");
}
std::string blackPng(uint32_t w, uint32_t h, int interlace = 0) {
  return png(w, h, deflatedZeros(size_t(h) * (1 + 4 * size_t(w))), interlace);
}

TEST(ImageBudget, ImagesPromisingTooMuchAreRefusedBeforeTheyAreDecoded) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* why;  // empty: decodes
  } cases[] = {
      {"a 16 x 16 black image", blackPng(16, 16), ""},
      {"8192 x 8192 in its header", png(8192, 8192, deflatedZeros(1000)),
       "more than the 67108864 an image may (image.maxBytes)"},
      {"1 x 1 whose data inflates to 16 MiB", png(1, 1, deflatedZeros(16 << 20)),
       "inflates past the 5 bytes its header promises"},
      {"interlaced 3 x 3 whose data inflates to 1 MiB", png(3, 3, deflatedZeros(1 << 20), 1),
       "inflates past the"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string err;
    auto t = Texture::decode("bomb", c.bytes, err);
    if (!*c.why) {
      ASSERT_NE(t, nullptr) << err;
      EXPECT_EQ(t->pixel(3, 3), 0u);
    } else {
      EXPECT_EQ(t, nullptr);
      EXPECT_NE(err.find("Texture bomb"), std::string::npos) << err;
      EXPECT_NE(err.find(c.why), std::string::npos) << err;
    }
  }
}

class SceneImageBudget : public test::EngineFixture {
 protected:
  // A scene of `count` images, each with its own 512 x 512 sprite (1 MiB decoded).
  void writeScene(int count) {
    std::string objects, sprites;
    const std::string picture = blackPng(512, 512);
    std::vector<std::pair<std::string, std::string>> files;
    for (int k = 0; k < count; ++k) {
      std::string n = "s" + std::to_string(k);
      objects += (k ? ", " : "") + std::string(R"({"name": ")") + n +
                 R"(", "components": [{"type": "Image", "fields": {"sprite": {"asset": ")" + n +
                 R"("}}}]})";
      sprites += (k ? ", " : "") + std::string("\"") + n + R"(": "sprites/)" + n + ".png\"";
      files.emplace_back("sprites/" + n + ".png", picture);
    }
    files.emplace_back("scenes/Pictures.json", R"({"objects": [)" + objects + "]}");
    files.emplace_back("assets.json", R"({"Sprite": {)" + sprites + "}}");
    engine_->setMainContent(std::make_unique<FolderSource>(writeContent(files)));
  }
};

TEST_F(SceneImageBudget, AScenePastItsImageBudgetIsRefusedWithOneLine) {
  engine_->settings().set("image.maxSceneBytes", std::to_string(2 << 20));
  writeScene(3);
  log_.clear();
  EXPECT_FALSE(engine_->loadSceneNow("Pictures"));
  ASSERT_EQ(log_.lines().size(), 1u);
  EXPECT_EQ(log_.lines()[0].level, LogLevel::Error);
  EXPECT_NE(log_.lines()[0].text.find("image.maxSceneBytes"), std::string::npos)
      << log_.lines()[0].text;
  // Within the budget it loads, and the images are there.
  engine_->settings().set("image.maxSceneBytes", std::to_string(4 << 20));
  log_.clear();
  ASSERT_TRUE(engine_->loadSceneNow("Pictures"));
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(SceneImageBudget, ASpritePastTheImageBoundIsDrawnAsItsColour) {
  engine_->settings().set("image.maxBytes", std::to_string(512 << 10));
  writeScene(1);
  log_.clear();
  ASSERT_TRUE(engine_->loadSceneNow("Pictures"));
  ASSERT_EQ(log_.lines().size(), 1u);
  EXPECT_EQ(log_.lines()[0].level, LogLevel::Warning);
  EXPECT_NE(log_.lines()[0].text.find("image.maxBytes"), std::string::npos);
  GameObject* s0 = engine_->findByName("s0");
  ASSERT_NE(s0, nullptr);
  EXPECT_EQ(dynamic_cast<const TexturedSprite*>(s0->getComponent<Image>()->sprite.get()), nullptr);
}

}  // namespace
}  // namespace tw
