/*
 * Checks the exact text that toJsonText gives for a JSON value, and what floatsShort does to the
 * numbers in it first. Each of two tables runs through one assertion, and a last test prints a
 * widened float without floatsShort to show the digits it removes.
 */
#include "apps/sim/JsonLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tw::sim {
namespace {

struct Case {
  const char* name;
  ordered_json value;
  const char* text;
};

class JsonLineText : public ::testing::TestWithParam<Case> {};

TEST_P(JsonLineText, PrintsShortestExactNumbersAndRawUtf8) {
  EXPECT_EQ(toJsonText(GetParam().value), GetParam().text);
}

// NaN and infinity have no form in JSON, so they must come out as null. The bad byte 0xff must
// become U+FFFD, whose bytes are EF BF BD. The literals around it are split because "\xffb" would
// be read as a single hex escape.
INSTANTIATE_TEST_SUITE_P(
    Values, JsonLineText,
    ::testing::Values(
        Case{"double_tenth", 0.1, "0.1"}, Case{"double_third", 1.0 / 3.0, "0.3333333333333333"},
        Case{"sum_that_is_not_a_tenth", 0.1 + 0.2, "0.30000000000000004"},
        Case{"whole_double", 2.0, "2"}, Case{"large", 1e21, "1e+21"},
        Case{"tiny", 5e-324, "5e-324"}, Case{"negative_zero", -0.0, "-0"},
        Case{"nan_is_null", std::numeric_limits<double>::quiet_NaN(), "null"},
        Case{"infinity_is_null", std::numeric_limits<double>::infinity(), "null"},
        Case{"int", -42, "-42"},
        Case{"unsigned", uint64_t{18446744073709551615u}, "18446744073709551615"},
        Case{"flag", true, "true"}, Case{"chinese_as_is", "你好，世界", "\"你好，世界\""},
        Case{"escapes", "a\"b\\c\nd\x01", "\"a\\\"b\\\\c\\nd\\u0001\""},
        Case{"broken_utf8_mended",
             std::string("a\xff"
                         "b"),
             "\"a\xEF\xBF\xBD"
             "b\""},
        Case{"keys_in_order", ordered_json{{"z", 1}, {"a", ordered_json::array({1.5, nullptr})}},
             "{\"z\":1,\"a\":[1.5,null]}"}),
    [](const auto& info) { return std::string(info.param.name); });

struct FloatCase {
  const char* name;
  json value;
  const char* text;
};

class FloatsShort : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FloatsShort, FloatsPrintAsTheirOwnShortestForm) {
  EXPECT_EQ(toJsonText(ordered_json(floatsShort(GetParam().value))), GetParam().text);
}

// A float is held in json as a double, so 0.3f arrives with the digits of its widened value and
// must still print as 0.3. 16777217 is 2^24 + 1, the first whole number a float cannot hold, so an
// integer wrongly sent through float would show up as 16777216.
INSTANTIATE_TEST_SUITE_P(
    Values, FloatsShort,
    ::testing::Values(
        FloatCase{"tenth", json(0.1f), "0.1"},
        FloatCase{"widened_float_prints_long_without_it", json(static_cast<double>(0.3f)), "0.3"},
        FloatCase{"float_max", json(std::numeric_limits<float>::max()), "3.4028235e+38"},
        FloatCase{"vector", json::array({0.1f, 0.2f, 0.7f}), "[0.1,0.2,0.7]"},
        FloatCase{"nested_object", json{{"v", json::array({1.1f})}}, "{\"v\":[1.1]}"},
        // A double that no float holds keeps every digit it needs.
        FloatCase{"true_double_untouched", json(0.1), "0.1"},
        FloatCase{"third_double_untouched", json(1.0 / 3.0), "0.3333333333333333"},
        FloatCase{"ints_untouched", json(16777217), "16777217"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JsonLine, WidenedFloatWithoutShorteningShowsWhyItIsNeeded) {
  // The form nlohmann would print for a float field read back as a double.
  EXPECT_EQ(toJsonText(ordered_json(static_cast<double>(0.1f))), "0.10000000149011612");
}

}  // namespace
}  // namespace tw::sim
