// XXH64 against values from the reference implementation.
#include "engine/content/Checksum.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tw {
namespace {

std::string pattern(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>((i * 37 + 11) & 0xff));
  return s;
}

TEST(Checksum, MatchesTheReferenceAcrossStripeAndTailLengths) {
  struct Case {
    std::string bytes;
    uint64_t seed;
    uint64_t expected;
  } cases[] = {
      {"", 0, 0xef46db3751d8e999ull},
      {"a", 0, 0xd24ec4f1a98c6e5bull},
      {"abc", 0, 0x44bc2cf5ad770999ull},
      {"Twinform", 0, 0x0ebc2bcfac4ae892ull},
      {"abc", 1, 0xbea9ca8199328908ull},
      {pattern(31), 0, 0xe4a0e629e519a4aeull},
      {pattern(32), 0, 0xcc6b8aaada790b2dull},
      {pattern(33), 0, 0x35ec49850475a832ull},
      {pattern(63), 0, 0xbf9f0ba3cf95b28aull},
      {pattern(64), 0, 0x155ccce4bf32befcull},
      {pattern(1000), 0, 0x128da10cfbdc59d9ull},
      {pattern(1000), 2654435761ull, 0x98aacf632809f9e3ull},
  };
  for (auto& c : cases)
    EXPECT_EQ(xxh64(c.bytes, c.seed), c.expected) << c.bytes.size() << " bytes, seed " << c.seed;
}

// Pieces that end inside a stripe, on its edge, and inside the tail.
TEST(Checksum, StreamedInPiecesGivesTheOneShotValue) {
  const std::string bytes = pattern(1000);
  struct Case {
    size_t total;
    std::vector<size_t> pieces;  // the last piece takes the rest
  } cases[] = {
      {0, {}},        {5, {}},          {5, {2}},
      {31, {31}},     {32, {31}},       {33, {1, 31}},
      {64, {32}},     {100, {7, 7, 7}}, {1000, {1, 2, 3, 500}},
      {1000, {0, 0}}, {1000, {64, 64}}, {999, {998}},
  };
  for (auto& c : cases) {
    Xxh64Stream s(9);
    size_t at = 0;
    for (size_t n : c.pieces) {
      s.update(bytes.data() + at, n);
      at += n;
    }
    s.update(bytes.data() + at, c.total - at);
    EXPECT_EQ(s.digest(), xxh64(bytes.data(), c.total, 9)) << c.total << " bytes";
  }
}

TEST(Checksum, ReadsUnalignedInput) {
  std::string buf = "x" + pattern(1000);
  EXPECT_EQ(xxh64(buf.data() + 1, 1000), 0x128da10cfbdc59d9ull);
}

}  // namespace
}  // namespace tw
