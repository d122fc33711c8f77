#include "engine/scene/ContentJson.h"

#include <cstdint>

namespace tw {

bool jsonNestsDeeperThan(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

std::string modelFileProblem(std::string_view bytes) {
  std::string_view json = bytes;
  if (bytes.size() >= 4 && bytes.substr(0, 4) == "glTF") {
    // Binary glTF: a 12-byte header, then chunks of u32 length, u32 type;
    // the first holds the JSON.
    auto u32 = [&](size_t at) {
      uint32_t v = 0;
      for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
      return v;
    };
    if (bytes.size() < 20) return "a binary glTF shorter than its header";
    uint32_t length = u32(12);
    uint32_t type = u32(16);
    if (type != 0x4E4F534Au) return "a binary glTF whose first chunk is not its JSON";
    if (length > bytes.size() - 20) return "a binary glTF whose JSON chunk runs past its end";
    json = bytes.substr(20, length);
  }
  if (jsonNestsDeeperThan(json, kMaxModelNesting))
    return "nested deeper than " + std::to_string(kMaxModelNesting) + " levels";
  return {};
}

nlohmann::json parseContentJson(std::string_view text, std::string& err) {
  // The parser itself keeps its own stack, but copying, comparing and
  // walking a value recurse; a file nested past any real content is refused
  // before it is parsed.
  if (jsonNestsDeeperThan(text, kMaxContentNesting)) {
    err = "nested deeper than " + std::to_string(kMaxContentNesting) + " levels";
    return nullptr;
  }
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    // Drop the library's "[json.exception.parse_error.101] parse error " prefix.
    std::string what = e.what();
    if (size_t close = what.find("] ");
        what.starts_with("[json.exception.") && close != std::string::npos)
      what.erase(0, close + 2);
    if (what.starts_with("parse error")) {
      what.erase(0, 11);
      if (!what.empty() && what[0] == ' ') what.erase(0, 1);
      err = "bad JSON " + what;
    } else {
      err = "bad JSON: " + what;
    }
    return nullptr;
  }
}

}  // namespace tw
