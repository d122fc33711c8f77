/*
 * Turns JSON values into compact text, appended to a string the caller owns. appendJson walks a
 * value recursively, writing brackets, commas and colons itself and leaving texts and numbers to
 * two small helpers; toJsonText is the same walk into a fresh string. floatsShort works on values
 * instead of text: run before printing, it swaps doubles that came from floats for ones that print
 * short.
 */
#include "apps/sim/JsonLine.h"

#include <charconv>
#include <cmath>

namespace tw::sim {

namespace {

void appendString(std::string& out, std::string_view s) {
  // The library's own escaping, told to keep non-ASCII as it is and to mend
  // broken UTF-8 instead of throwing.
  out += json(std::string(s)).dump(-1, ' ', false, json::error_handler_t::replace);
}

template <class T>
void appendNumber(std::string& out, T v) {
  // The result's error code can go unread: the longest shortest-form double takes 24 characters
  // and a 64-bit integer 20, so 64 always suffice.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

}  // namespace

void appendJson(std::string& out, const ordered_json& value) {
  switch (value.type()) {
    case ordered_json::value_t::null:
    case ordered_json::value_t::discarded:
    case ordered_json::value_t::binary:
      out += "null";
      break;
    case ordered_json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      break;
    case ordered_json::value_t::number_integer:
      appendNumber(out, value.get<int64_t>());
      break;
    case ordered_json::value_t::number_unsigned:
      appendNumber(out, value.get<uint64_t>());
      break;
    case ordered_json::value_t::number_float: {
      double d = value.get<double>();
      if (std::isfinite(d)) {
        appendNumber(out, d);
      } else {
        out += "null";
      }
      break;
    }
    case ordered_json::value_t::string:
      appendString(out, value.get_ref<const std::string&>());
      break;
    case ordered_json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& v : value) {
        if (!first) out += ',';
        first = false;
        appendJson(out, v);
      }
      out += ']';
      break;
    }
    case ordered_json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out += ',';
        first = false;
        appendString(out, it.key());
        out += ':';
        appendJson(out, it.value());
      }
      out += '}';
      break;
    }
  }
}

std::string toJsonText(const ordered_json& value) {
  std::string s;
  appendJson(s, value);
  return s;
}

json floatsShort(const json& value) {
  switch (value.type()) {
    case json::value_t::number_float: {
      double d = value.get<double>();
      if (!std::isfinite(d)) return value;
      float f = static_cast<float>(d);
      // Only a double that survives the trip through float is rewritten. 0.10000000149011612 does,
      // being exactly 0.1f; the double 0.1 does not and is returned as it is.
      if (static_cast<double>(f) != d) return value;
      char buf[32];
      auto r = std::to_chars(buf, buf + sizeof buf, f);
      // For 0.1f, buf holds "0.1", which reads back as the double 0.1. Starting from d keeps the
      // old value should the reading fail, since from_chars then leaves its target alone.
      double shortest = d;
      std::from_chars(buf, r.ptr, shortest);
      return json(shortest);
    }
    case json::value_t::array: {
      json out = json::array();
      for (const auto& v : value) out.push_back(floatsShort(v));
      return out;
    }
    case json::value_t::object: {
      json out = json::object();
      for (auto it = value.begin(); it != value.end(); ++it)
        out[it.key()] = floatsShort(it.value());
      return out;
    }
    default:
      return value;
  }
}

}  // namespace tw::sim
