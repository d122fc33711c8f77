#include "engine/content/Checksum.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tw {
namespace {
constexpr uint64_t kP1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kP2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kP3 = 0x165667B19E3779F9ull;
constexpr uint64_t kP4 = 0x85EBCA77C2B2AE63ull;
constexpr uint64_t kP5 = 0x27D4EB2F165667C5ull;

inline uint64_t rotl(uint64_t x, int r) {
  return (x << r) | (x >> (64 - r));
}

// Bundles are written little-endian; memcpy keeps unaligned reads defined.
inline uint64_t read64(const unsigned char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}
inline uint32_t read32(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  return v;
}

inline uint64_t round(uint64_t acc, uint64_t input) {
  acc += input * kP2;
  acc = rotl(acc, 31);
  return acc * kP1;
}
inline uint64_t merge(uint64_t acc, uint64_t v) {
  acc ^= round(0, v);
  return acc * kP1 + kP4;
}

// Everything after the 32-byte stripes: the length, the last < 32 bytes and
// the final avalanche.
uint64_t finish(uint64_t h, uint64_t total, const unsigned char* p, std::size_t size) {
  const unsigned char* end = p + size;
  h += total;
  while (end - p >= 8) {
    h ^= round(0, read64(p));
    h = rotl(h, 27) * kP1 + kP4;
    p += 8;
  }
  if (end - p >= 4) {
    h ^= static_cast<uint64_t>(read32(p)) * kP1;
    h = rotl(h, 23) * kP2 + kP3;
    p += 4;
  }
  while (p < end) {
    h ^= static_cast<uint64_t>(*p) * kP5;
    h = rotl(h, 11) * kP1;
    ++p;
  }
  h ^= h >> 33;
  h *= kP2;
  h ^= h >> 29;
  h *= kP3;
  h ^= h >> 32;
  return h;
}

// Runs whole stripes through the four lanes; returns the bytes consumed.
std::size_t stripes(uint64_t v[4], const unsigned char* p, std::size_t size) {
  const unsigned char* start = p;
  const unsigned char* end = p + (size & ~std::size_t{31});
  uint64_t v1 = v[0], v2 = v[1], v3 = v[2], v4 = v[3];
  while (p < end) {
    v1 = round(v1, read64(p));
    v2 = round(v2, read64(p + 8));
    v3 = round(v3, read64(p + 16));
    v4 = round(v4, read64(p + 24));
    p += 32;
  }
  v[0] = v1, v[1] = v2, v[2] = v3, v[3] = v4;
  return static_cast<std::size_t>(p - start);
}

uint64_t mergeLanes(const uint64_t v[4]) {
  uint64_t h = rotl(v[0], 1) + rotl(v[1], 7) + rotl(v[2], 12) + rotl(v[3], 18);
  for (int i = 0; i < 4; ++i) h = merge(h, v[i]);
  return h;
}

void initLanes(uint64_t v[4], uint64_t seed) {
  v[0] = seed + kP1 + kP2;
  v[1] = seed + kP2;
  v[2] = seed;
  v[3] = seed - kP1;
}
}  // namespace

uint64_t xxh64(const void* data, std::size_t size, uint64_t seed) {
  const auto* p = static_cast<const unsigned char*>(data);
  if (size < 32) return finish(seed + kP5, size, p, size);
  uint64_t v[4];
  initLanes(v, seed);
  std::size_t used = stripes(v, p, size);
  return finish(mergeLanes(v), size, p + used, size - used);
}

Xxh64Stream::Xxh64Stream(uint64_t seed) : seed_(seed) {
  initLanes(v_, seed);
}

void Xxh64Stream::update(const void* data, std::size_t size) {
  if (size == 0) return;
  const auto* p = static_cast<const unsigned char*>(data);
  total_ += size;
  if (pendingSize_ > 0) {
    std::size_t take = std::min(size, sizeof pending_ - pendingSize_);
    std::memcpy(pending_ + pendingSize_, p, take);
    pendingSize_ += take;
    p += take;
    size -= take;
    if (pendingSize_ < sizeof pending_) return;
    stripes(v_, pending_, sizeof pending_);
    pendingSize_ = 0;
  }
  std::size_t used = stripes(v_, p, size);
  pendingSize_ = size - used;
  if (pendingSize_ > 0) std::memcpy(pending_, p + used, pendingSize_);
}

uint64_t Xxh64Stream::digest() const {
  uint64_t h = total_ >= 32 ? mergeLanes(v_) : seed_ + kP5;
  return finish(h, total_, pending_, pendingSize_);
}

}  // namespace tw
