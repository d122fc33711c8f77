#include "engine/scene/ContentJson.h"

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
