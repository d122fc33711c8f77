// The replay reader on arbitrary text, as a recording from anyone arrives:
// it must take it or refuse it with a reason, and never crash, read outside
// the text or stall.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/replay/ReplayFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  tw::ReplayFile file;
  std::string err;
  if (!file.parse(text, err) && err.empty()) __builtin_trap();  // a refusal always says why
  return 0;
}
