/*
 * Computes CRC-32C and XXH3-64, choosing at run time between a portable form and one that uses
 * special processor instructions. The CRC helpers work on the raw register, and the public
 * functions invert it on the way in and out. The hash functions pass the same library state either
 * to the AVX2 build or to the one compiled here.
 */
#include "engine/content/Checksum.h"

#include <cstring>
#include <new>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "engine/content/HashAvx2.h"

#if defined(__x86_64__)
#include <nmmintrin.h>
#endif

namespace tw {
namespace {

constexpr uint32_t kPolynomial = 0x82F63B78u;  // reflected Castagnoli

// Assembled byte by byte, so the value is the same on any host byte order: bytes 1, 2, 3, 4 give
// 0x04030201.
inline uint32_t load32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Slicing by 8: table[k][b] is byte b followed by k zero bytes.
struct Tables {
  uint32_t t[8][256];
};
const Tables& tables() {
  static const Tables tables = [] {
    Tables t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      // One step per bit, low bit first. For i = 0x80 seven plain shifts leave 1, and the eighth
      // yields the polynomial itself.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ kPolynomial : c >> 1;
      t.t[0][i] = c;
    }
    // Carries the previous table's value over one more zero byte, so t[0] must be complete before
    // this loop.
    for (uint32_t i = 0; i < 256; ++i)
      for (int k = 1; k < 8; ++k) t.t[k][i] = (t.t[k - 1][i] >> 8) ^ t.t[0][t.t[k - 1][i] & 0xff];
    return t;
  }();
  return tables;
}

// The register (not inverted) carried over n bytes.
uint32_t portable(uint32_t reg, const unsigned char* p, std::size_t n) {
  const auto& t = tables().t;
  while (n >= 8) {
    uint32_t lo = reg ^ load32(p);
    uint32_t hi = load32(p + 4);
    // The first byte has seven more after it in this group and so uses t[7]; the last has none and
    // uses t[0]. The old register affects only the first four bytes.
    reg = t[7][lo & 0xff] ^ t[6][(lo >> 8) & 0xff] ^ t[5][(lo >> 16) & 0xff] ^ t[4][lo >> 24] ^
          t[3][hi & 0xff] ^ t[2][(hi >> 8) & 0xff] ^ t[1][(hi >> 16) & 0xff] ^ t[0][hi >> 24];
    p += 8;
    n -= 8;
  }
  while (n--) reg = t[0][(reg ^ *p++) & 0xff] ^ (reg >> 8);
  return reg;
}

#if defined(__x86_64__)
// Each of the three streams is this long; a block is three of them.
constexpr std::size_t kStream = 8192;

// The register is linear in its start value, so carrying it over n zero
// bytes is a fixed 32x32 bit matrix, applied here a byte at a time.
struct Shift {
  uint32_t t[4][256];
  // zeros must not exceed 2 * kStream, the length of the zero buffer. Each column is the result
  // for a single register bit, and a table entry combines the columns of its set bits: byte value
  // 5 at k = 1 joins columns 8 and 10.
  explicit Shift(std::size_t zeros) {
    static const unsigned char none[2 * kStream] = {};
    uint32_t column[32];
    for (int bit = 0; bit < 32; ++bit) column[bit] = portable(1u << bit, none, zeros);
    for (int k = 0; k < 4; ++k)
      for (uint32_t b = 0; b < 256; ++b) {
        uint32_t v = 0;
        for (int j = 0; j < 8; ++j)
          if (b & (1u << j)) v ^= column[8 * k + j];
        t[k][b] = v;
      }
  }
  uint32_t operator()(uint32_t r) const {
    return t[0][r & 0xff] ^ t[1][(r >> 8) & 0xff] ^ t[2][(r >> 16) & 0xff] ^ t[3][r >> 24];
  }
};

inline uint64_t load64(const unsigned char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// The target attribute enables the instruction for this function alone, so call it only when
// crc32cInHardware() is true. For 30001 bytes it runs one block of 24576, then 678 eight-byte
// steps and one single byte.
__attribute__((target("sse4.2"))) uint32_t hardware(uint32_t reg, const unsigned char* p,
                                                    std::size_t n) {
  if (n >= 3 * kStream) {
    static const Shift once(kStream), twice(2 * kStream);
    // The instruction takes three cycles and can start one a cycle: three
    // independent streams keep it busy, and are joined by shifting.
    do {
      // Only the first stream starts from the register; the others start at zero and are joined by
      // XOR. The first is followed by two streams of data and the second by one, hence twice and
      // once.
      uint64_t a = reg, b = 0, c = 0;
      for (std::size_t i = 0; i < kStream; i += 8) {
        a = _mm_crc32_u64(a, load64(p + i));
        b = _mm_crc32_u64(b, load64(p + kStream + i));
        c = _mm_crc32_u64(c, load64(p + 2 * kStream + i));
      }
      reg = twice(static_cast<uint32_t>(a)) ^ once(static_cast<uint32_t>(b)) ^
            static_cast<uint32_t>(c);
      p += 3 * kStream;
      n -= 3 * kStream;
    } while (n >= 3 * kStream);
  }
  uint64_t r = reg;
  for (; n >= 8; p += 8, n -= 8) r = _mm_crc32_u64(r, load64(p));
  reg = static_cast<uint32_t>(r);
  for (; n > 0; ++p, --n) reg = _mm_crc32_u8(reg, *p);
  return reg;
}
#endif

}  // namespace

bool crc32cInHardware() {
#if defined(__x86_64__)
  static const bool has = __builtin_cpu_supports("sse4.2");
  return has;
#else
  return false;
#endif
}

uint32_t crc32c(const void* data, std::size_t size, uint32_t crc) {
  const auto* p = static_cast<const unsigned char*>(data);
#if defined(__x86_64__)
  // Inverting crc undoes the final inversion of the previous call, which is what lets calls be
  // chained. With size 0 the value comes back unchanged.
  if (crc32cInHardware()) return ~hardware(~crc, p, size);
#endif
  return ~portable(~crc, p, size);
}

uint32_t crc32cPortable(const void* data, std::size_t size, uint32_t crc) {
  return ~portable(~crc, static_cast<const unsigned char*>(data), size);
}

// ---- XXH3-64 ----------------------------------------------------------------

static_assert(sizeof(XXH3_state_t) <= 640 && alignof(XXH3_state_t) <= 64,
              "Hash64Stream's buffer holds the hash state");

bool hash64Vectorised() {
#if defined(__x86_64__)
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

Hash64Stream::Hash64Stream() {
  auto* st = new (state_) XXH3_state_t;
  XXH3_INITSTATE(st);
#if defined(__x86_64__)
  // The answer is fixed for the whole process, so update and digest use the same build that reset
  // this state.
  if (hash64Vectorised()) {
    detail::hash64ResetAvx2(st);
    return;
  }
#endif
  XXH3_64bits_reset(st);
}

void Hash64Stream::update(const void* data, std::size_t size) {
  auto* st = std::launder(reinterpret_cast<XXH3_state_t*>(state_));
#if defined(__x86_64__)
  if (hash64Vectorised()) {
    detail::hash64UpdateAvx2(st, data, size);
    return;
  }
#endif
  XXH3_64bits_update(st, data, size);
}

uint64_t Hash64Stream::digest() const {
  const auto* st = std::launder(reinterpret_cast<const XXH3_state_t*>(state_));
#if defined(__x86_64__)
  if (hash64Vectorised()) return detail::hash64DigestAvx2(st);
#endif
  return XXH3_64bits_digest(st);
}

uint64_t hash64(const void* data, std::size_t size) {
#if defined(__x86_64__)
  if (hash64Vectorised()) return detail::hash64Avx2(data, size);
#endif
  return XXH3_64bits(data, size);
}

}  // namespace tw
