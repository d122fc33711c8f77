#pragma once
// Decoded image memory, asked for from an image's header before it is
// decoded: one image may take at most "image.maxBytes", and the images one
// scene load decodes (sprites, textures, the images inside its models, with
// the templates it places) at most "image.maxSceneBytes" together. A small
// file can promise a huge picture (a 260 KB PNG of 8192 x 8192 decodes to
// 256 MB), so the promise is what counts.
#include <cstdint>
#include <string>

namespace tw {

class ImageBudget {
 public:
  static constexpr uint64_t kDefaultImageBytes = 64ull << 20;  // 4096 x 4096 RGBA
  static constexpr uint64_t kDefaultSceneBytes = 512ull << 20;
  // The settings' ranges.
  static constexpr uint64_t kMinImageBytes = 1ull << 10, kMaxImageBytes = 256ull << 20;
  static constexpr uint64_t kMinSceneBytes = 1ull << 20, kMaxSceneBytes = 4ull << 30;

  // Takes `bytes` for an image about to be decoded. False with the reason
  // (and *pastScene when it is the scene load's total that is spent) when
  // the image is past a bound. Outside a scene load only the image bound
  // applies, at its default.
  static bool take(uint64_t bytes, std::string& why, bool* pastScene = nullptr);
  // Hands back what an image took that did not decode after all.
  static void giveBack(uint64_t bytes);

  // The budget of one scene load, opened by its outermost builder on the
  // loading thread; what is decoded there while it lives is counted in it.
  class Scope {
   public:
    Scope(uint64_t imageBytes, uint64_t sceneBytes);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    friend class ImageBudget;
    uint64_t image_;
    uint64_t scene_;
    uint64_t spent_ = 0;
    Scope* outer_;
  };
};

}  // namespace tw
