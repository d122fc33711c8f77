#pragma once
// Numbers as the game writes them into texts and log lines: the shortest
// decimal form that reads back exactly ("100", "0.1", "2.5", "100000"),
// never an exponent.
#include <charconv>
#include <string>

namespace tw::game {

inline std::string formatNumber(float v) {
  char buf[64];  // the largest float has 39 digits before the point
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (r.ec != std::errc{}) return "?";
  return std::string(buf, r.ptr);
}

// The UTF-8 sequence that starts at byte i (one character as the player sees it).
inline size_t utf8Length(const std::string& s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  return i + n <= s.size() ? n : s.size() - i;
}

}  // namespace tw::game
