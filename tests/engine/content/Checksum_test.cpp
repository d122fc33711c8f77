// CRC-32C against published check values, and the instruction path (three
// joined streams) against the table path on every shape of input; XXH3-64
// (vector loops where the processor has them, one call or in pieces) against
// the reference implementation built here without them.
#include "engine/content/Checksum.h"

#include <gtest/gtest.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tw {
namespace {

std::string pattern(size_t n, unsigned seed = 1) {
  std::string s(n, '\0');
  uint32_t x = seed * 2654435761u + 7;
  for (auto& c : s) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

std::string bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

TEST(Checksum, MatchesPublishedValues) {
  std::string up, down;
  for (int i = 0; i < 32; ++i) {
    up.push_back(static_cast<char>(i));
    down.push_back(static_cast<char>(31 - i));
  }
  struct Case {
    const char* what;
    std::string bytes;
    uint32_t expected;
  } cases[] = {
      {"nothing", "", 0x00000000u},
      {"check string", "123456789", 0xE3069283u},
      {"32 zeros", std::string(32, '\0'), 0x8A9136AAu},
      {"32 x 0xff", std::string(32, '\xff'), 0x62A8AB43u},
      {"32 ascending", up, 0x46DD794Eu},
      {"32 descending", down, 0x113FDB5Cu},
      {"one byte", bytes({0x61}), 0xC1D04330u},
  };
  for (auto& c : cases) {
    EXPECT_EQ(crc32c(c.bytes), c.expected) << c.what;
    EXPECT_EQ(crc32cPortable(c.bytes.data(), c.bytes.size()), c.expected) << c.what;
  }
}

// Lengths around the 8-byte words and the three-stream blocks (3 x 8192
// bytes), at every alignment, continued from a running value or not.
TEST(Checksum, EveryPathGivesTheTableValue) {
  const std::string data = pattern(3 * 3 * 8192 + 64);
  const size_t block = 3 * 8192;
  std::vector<size_t> lengths = {0,         1,
                                 7,         8,
                                 9,         63,
                                 64,        65,
                                 8191,      8192,
                                 8193,      block - 1,
                                 block,     block + 1,
                                 block + 7, 2 * block - 8,
                                 2 * block, 2 * block + 9,
                                 3 * block};
  for (size_t n : lengths)
    for (size_t offset = 0; offset < 8; ++offset)
      for (uint32_t start : {0u, 0xDEADBEEFu}) {
        const char* p = data.data() + offset;
        EXPECT_EQ(crc32c(p, n, start), crc32cPortable(p, n, start))
            << n << " bytes at offset " << offset << " from " << start;
      }
}

TEST(Checksum, PiecesContinueToTheWholeValue) {
  const std::string data = pattern(100000, 3);
  const uint32_t whole = crc32c(data);
  struct Case {
    std::vector<size_t> cuts;
  } cases[] = {{{0}},     {{1}},     {{8}}, {{24576}}, {{5, 5, 5}}, {{30000, 30001}},
               {{99999}}, {{100000}}};
  for (auto& c : cases) {
    uint32_t crc = 0;
    size_t at = 0;
    for (size_t cut : c.cuts) {
      crc = crc32c(data.data() + at, cut - at, crc);
      at = cut;
    }
    crc = crc32c(data.data() + at, data.size() - at, crc);
    EXPECT_EQ(crc, whole) << "first cut at " << c.cuts.front();
  }
}

TEST(Checksum, EverySingleBitFlipChangesIt) {
  std::string data = pattern(3 * 8192 + 100, 5);
  const uint32_t good = crc32c(data);
  for (size_t i = 0; i < data.size(); i += 97) {
    for (int bit = 0; bit < 8; ++bit) {
      data[i] ^= static_cast<char>(1 << bit);
      EXPECT_NE(crc32c(data), good) << "byte " << i << " bit " << bit;
      data[i] ^= static_cast<char>(1 << bit);
    }
  }
}

TEST(Checksum, Hash64MatchesTheReferenceWholeAndInPieces) {
  EXPECT_EQ(hash64("", 0), 0x2D06800538D394C2ull);  // XXH3-64 of nothing, seed 0
  // Every length class of XXH3 (short, mid, long, several stripes and blocks).
  for (size_t n :
       {1u, 3u, 4u, 8u, 9u, 16u, 17u, 128u, 129u, 240u, 241u, 1024u, 1025u, 65536u, 1u << 20}) {
    std::string data = pattern(n, static_cast<unsigned>(n));
    const uint64_t want = XXH3_64bits(data.data(), data.size());
    EXPECT_EQ(hash64(data), want) << n << " bytes, vector loops: " << hash64Vectorised();
    // In uneven pieces, as a file read hands them over.
    Hash64Stream stream;
    for (size_t at = 0, piece = 1; at < n; at += piece, piece = piece * 3 + 1)
      stream.update(data.data() + at, std::min(piece, n - at));
    EXPECT_EQ(stream.digest(), want) << n << " bytes in pieces";
  }
}

}  // namespace
}  // namespace tw
