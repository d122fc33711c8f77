#pragma once
// 64-bit xxHash (XXH64) of byte ranges: the checksum of content bundle
// entries. Fast enough that validating a bundle costs about as much as
// reading it, which is what makes checking every entry on load affordable.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tw {

uint64_t xxh64(const void* data, std::size_t size, uint64_t seed = 0);
inline uint64_t xxh64(std::string_view bytes, uint64_t seed = 0) {
  return xxh64(bytes.data(), bytes.size(), seed);
}

// The same checksum taken in pieces as they arrive (a file being read):
// any split of the bytes gives the one-shot value.
class Xxh64Stream {
 public:
  explicit Xxh64Stream(uint64_t seed = 0);
  void update(const void* data, std::size_t size);
  uint64_t digest() const;

 private:
  uint64_t seed_;
  uint64_t v_[4];
  uint64_t total_ = 0;
  unsigned char pending_[32];
  std::size_t pendingSize_ = 0;
};

}  // namespace tw
