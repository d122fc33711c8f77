// The bundle reader on arbitrary bytes: it must refuse with a reason or hand
// out entries that all lie inside the bytes, and never read out of bounds.
//
// Nearly every mutation breaks a checksum and is refused right there, so each
// input is also tried with its size field and checksums made right: that
// version reaches the table, bounds, name and content checks behind them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/content/BundleFormat.h"
#include "engine/content/Checksum.h"

namespace {

uint64_t get(const std::string& b, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i)
    v |= static_cast<uint64_t>(static_cast<unsigned char>(b[at + i])) << (8 * i);
  return v;
}
void put(std::string& b, size_t at, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// The checksum the file's stated version uses (the newest for a version this
// build does not know, as the reader checks it).
uint32_t versionOf(std::string_view b) {
  if (b.size() < tw::bundle::kHeaderSize) return tw::bundle::kVersion;
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v |= static_cast<uint32_t>(static_cast<unsigned char>(b[8 + i])) << (8 * i);
  return v >= tw::bundle::kOldestVersion && v <= tw::bundle::kVersion ? v : tw::bundle::kVersion;
}
uint64_t checksumOf(uint32_t version, const char* p, size_t n) {
  return tw::bundle::checksum(version, p, n);
}

// Rewrites the file size, every entry checksum the table lets us find, the
// table checksum and the header checksum, in the sums of the file's version.
// False when there is no header.
bool reseal(std::string& b) {
  if (b.size() < tw::bundle::kHeaderSize) return false;
  const uint32_t version = versionOf(b);
  put(b, 40, b.size(), 8);
  const uint64_t tableOffset = get(b, 16, 8);
  const uint64_t tableSize = get(b, 24, 8);
  const uint64_t dataOffset = get(b, 32, 8);
  if (tableOffset <= b.size() && tableSize <= b.size() - tableOffset && dataOffset <= b.size()) {
    const uint64_t dataSize = b.size() - dataOffset;
    const uint64_t count = get(b, 12, 4);
    uint64_t at = tableOffset;
    const uint64_t end = tableOffset + tableSize;
    for (uint64_t i = 0; i < count && end - at >= 2; ++i) {
      const uint64_t nameLen = get(b, at, 2);
      at += 2;
      if (end - at < nameLen + 24) break;
      at += nameLen;
      const uint64_t off = get(b, at, 8), len = get(b, at + 8, 8);
      if (off <= dataSize && len <= dataSize - off)
        put(b, at + 16, checksumOf(version, b.data() + dataOffset + off, len), 8);
      at += 24;
    }
    put(b, 48, checksumOf(version, b.data() + tableOffset, tableSize), 8);
  }
  put(b, 56, checksumOf(version, b.data(), 56), 8);
  return true;
}

void check(std::string_view bytes) {
  std::string err;
  auto img = tw::BundleImage::parse(bytes, err);
  if (!img) {
    if (err.empty()) std::abort();  // a refusal always says why
    return;
  }
  if (img->fileSize() != bytes.size()) std::abort();
  uint64_t sum = 0;
  const tw::BundleEntry* previous = nullptr;
  for (const tw::BundleEntry& e : img->entries()) {
    if (previous && !(previous->name < e.name)) std::abort();  // sorted, no repeats
    std::string_view data = img->bytes(e);
    if (data.size() != e.length ||
        checksumOf(versionOf(bytes), data.data(), data.size()) != e.checksum)
      std::abort();
    if (img->find(e.name) != &e) std::abort();
    for (char c : data) sum += static_cast<unsigned char>(c);
    previous = &e;
  }
  volatile uint64_t keep = sum;
  (void)keep;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check(bytes);
  std::string sealed(bytes);
  if (reseal(sealed)) check(sealed);
  return 0;
}
