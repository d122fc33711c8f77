#pragma once
// The runner's output lines: compact JSON with numbers in their shortest
// form that reads back exactly, and texts as UTF-8 without \u escapes.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tw::sim {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// Appends `value` as compact JSON, object keys in their order. Doubles print
// in the shortest form that reads back as the same double; NaN and
// infinities (which JSON lacks) print as null; bytes that are not UTF-8
// become U+FFFD.
void appendJson(std::string& out, const ordered_json& value);
std::string toJsonText(const ordered_json& value);

// A copy in which every double that holds a float exactly is replaced by the
// double nearest to that float's shortest decimal form, so that 0.1f prints
// as 0.1 and not as 0.10000000149011612. For values that come from float
// fields (vectors, colours, the time scale, most emitted events); true
// doubles are left alone by not passing them through here.
json floatsShort(const json& value);

}  // namespace tw::sim
