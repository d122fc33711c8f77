// Included ahead of every source of the browser build: the C++20 library
// pieces emscripten's libc++ 13 lacks (std::bit_cast, make_unique_for_overwrite,
// floating-point to_chars and from_chars), with the standard's meaning, so
// the shared code needs no branch for them. Shortest round-trip output is
// found by trying precisions in turn; the C library reads and prints in the
// "C" locale here, as the app never sets another.
#pragma once
// The browser has no child processes: fork() fails, so the descriptors a
// child would close are never there.
#include <errno.h>
static inline int close_range(unsigned, unsigned, int) {
  errno = ENOSYS;
  return -1;
}
#ifdef __cplusplus
#include <strings.h>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <type_traits>

namespace std {

#if !defined(__cpp_lib_bit_cast)
template <class To, class From>
requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> &&
         is_trivially_copyable_v<From>) constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
#endif

#if !defined(__cpp_lib_smart_ptr_for_overwrite)
template <class T>
requires is_unbounded_array_v<T> unique_ptr<T> make_unique_for_overwrite(size_t n) {
  return unique_ptr<T>(new remove_extent_t<T>[n]);
}
template <class T>
requires(!is_array_v<T>) unique_ptr<T> make_unique_for_overwrite() {
  return unique_ptr<T>(new T);
}
#endif

namespace web_compat {

template <class F>
F parse(const char* text, char** end) {
  if constexpr (is_same_v<F, float>)
    return strtof(text, end);
  else if constexpr (is_same_v<F, double>)
    return strtod(text, end);
  else
    return strtold(text, end);
}

// The shortest text in one notation ('f' or 'e') that reads back as `value`.
template <class F>
int shortest(char* buf, size_t size, F value, char conv) {
  const int most = conv == 'f' ? 1100 : 40;
  int n = 0;
  for (int precision = 0; precision <= most; ++precision) {
    const char spec[5] = {'%', '.', '*', conv, 0};
    n = snprintf(buf, size, spec, precision, static_cast<double>(value));
    if (n < 0 || n >= static_cast<int>(size)) return -1;
    if (value != value || parse<F>(buf, nullptr) == value) break;
  }
  return n;
}

template <class F>
to_chars_result print(char* first, char* last, F value, chars_format fmt) {
  char fixed[1200];
  char sci[64];
  const char* text = fixed;
  int n = -1;
  if (fmt == chars_format::fixed) {
    n = shortest(fixed, sizeof fixed, value, 'f');
  } else if (fmt == chars_format::scientific) {
    n = shortest(sci, sizeof sci, value, 'e');
    text = sci;
  } else {
    // Plain: the shorter of the two, fixed on a tie.
    const int nf = shortest(fixed, sizeof fixed, value, 'f');
    const int ne = shortest(sci, sizeof sci, value, 'e');
    n = nf;
    if (nf < 0 || (ne >= 0 && ne < nf)) {
      n = ne;
      text = sci;
    }
  }
  if (n < 0 || n > last - first) return {last, errc::value_too_large};
  memcpy(first, text, static_cast<size_t>(n));
  return {first + n, errc{}};
}

template <class F>
from_chars_result read(const char* first, const char* last, F& value) {
  // strtod wants a terminated string, and reads hex and leading spaces or
  // signs that from_chars does not.
  char buf[512];
  size_t len = static_cast<size_t>(last - first);
  if (len >= sizeof buf) len = sizeof buf - 1;
  memcpy(buf, first, len);
  buf[len] = 0;
  const char* p = buf;
  if (*p == '-') ++p;
  const bool digit = (*p >= '0' && *p <= '9') || (*p == '.' && p[1] >= '0' && p[1] <= '9');
  const bool word = strncasecmp(p, "inf", 3) == 0 || strncasecmp(p, "nan", 3) == 0;
  if ((!digit && !word) || (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')))
    return {first, errc::invalid_argument};
  char* end = nullptr;
  errno = 0;
  F v = parse<F>(buf, &end);
  if (end == buf) return {first, errc::invalid_argument};
  const char* stop = first + (end - buf);
  if (errno == ERANGE) return {stop, errc::result_out_of_range};
  value = v;
  return {stop, errc{}};
}

}  // namespace web_compat

inline to_chars_result to_chars(char* first, char* last, float value) {
  return web_compat::print(first, last, value, chars_format::general);
}
inline to_chars_result to_chars(char* first, char* last, double value) {
  return web_compat::print(first, last, value, chars_format::general);
}
inline to_chars_result to_chars(char* first, char* last, float value, chars_format fmt) {
  return web_compat::print(first, last, value, fmt);
}
inline to_chars_result to_chars(char* first, char* last, double value, chars_format fmt) {
  return web_compat::print(first, last, value, fmt);
}
inline from_chars_result from_chars(const char* first, const char* last, float& value,
                                    chars_format = chars_format::general) {
  return web_compat::read(first, last, value);
}
inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format = chars_format::general) {
  return web_compat::read(first, last, value);
}

}  // namespace std
#endif
