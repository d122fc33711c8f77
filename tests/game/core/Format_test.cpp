// Numbers written into the game's texts: the shortest exact decimal form,
// never with an exponent (a price of 100000 reads "$100000", not "$1e+05").
#include "game/core/Format.h"

#include <gtest/gtest.h>

#include <limits>

namespace tw::game {
namespace {

TEST(FormatNumber, ShortestDecimalWithoutExponent) {
  const std::pair<float, const char*> cases[] = {
      {0, "0"},           {100, "100"},         {1200, "1200"},     {2.5f, "2.5"},
      {0.1f, "0.1"},      {-3, "-3"},           {100000, "100000"}, {1e6f, "1000000"},
      {0.0001f, "0.0001"}};
  for (auto [v, text] : cases) EXPECT_EQ(formatNumber(v), text) << v;
  // The largest float still fits.
  std::string big = formatNumber(std::numeric_limits<float>::max());
  EXPECT_EQ(big.size(), 39u);
  EXPECT_EQ(big.find('e'), std::string::npos);
}

}  // namespace
}  // namespace tw::game
