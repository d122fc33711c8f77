#pragma once
// CRC-32C (Castagnoli), the checksum of content bundles: header, entry table
// and every entry. Taken with the processor's CRC instruction on three
// interleaved streams where there is one, it runs well ahead of a file read,
// which is what makes checking every byte on load affordable; the table form
// gives the same values elsewhere.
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

}  // namespace tw
