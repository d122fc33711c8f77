// The image decoder on arbitrary bytes, as a sprite or texture of a bundle
// arrives: a picture whose size matches what it decoded, or a reason. The
// budget is what a scene load has, made small, so an input that promises
// more is refused from its header and one whose data inflates past its
// promise is stopped: neither reaches the fuzzer's memory bound.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/ImageBudget.h"
#include "engine/render/Texture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  tw::ImageBudget::Scope budget(16 << 20, 32 << 20);
  std::string err;
  auto t = tw::Texture::decode("fuzz", bytes, err);
  if (t) {
    if (t->width() < 1 || t->height() < 1 ||
        t->pixels().size() != size_t(t->width()) * size_t(t->height()) * 4)
      __builtin_trap();
  } else if (err.empty()) {
    __builtin_trap();
  }
  return 0;
}
