#pragma once
// The checksums of content bundles: XXH3-64 (format version 2) and CRC-32C
// (Castagnoli, version 1), over the header, the entry table and every entry.
// Checking every byte on load is affordable because both run well ahead of
// a file read: XXH3 with the processor's vector unit (AVX2 where there is
// one, chosen at run time), CRC-32C with its CRC instruction on three
// interleaved streams; the portable forms give the same values elsewhere.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tw {

// Continues `crc` (the checksum of earlier bytes, 0 for none) over more
// bytes: crc32c(b, crc32c(a)) == crc32c(a followed by b).
uint32_t crc32c(const void* data, std::size_t size, uint32_t crc = 0);
inline uint32_t crc32c(std::string_view bytes, uint32_t crc = 0) {
  return crc32c(bytes.data(), bytes.size(), crc);
}

// The table-driven form, used where the instruction is missing.
uint32_t crc32cPortable(const void* data, std::size_t size, uint32_t crc = 0);
// Whether crc32c uses the processor's instruction here.
bool crc32cInHardware();

// XXH3-64 (seed 0) of bytes fed in pieces: the same value as one call over
// all of them.
class Hash64Stream {
 public:
  Hash64Stream();
  void update(const void* data, std::size_t size);
  uint64_t digest() const;

 private:
  alignas(64) unsigned char state_[640];
};
uint64_t hash64(const void* data, std::size_t size);
inline uint64_t hash64(std::string_view bytes) {
  return hash64(bytes.data(), bytes.size());
}
// Whether hash64 uses AVX2 here.
bool hash64Vectorised();

}  // namespace tw
