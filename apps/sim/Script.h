#pragma once
// The runner's script: one command a line, `#` starts a comment. An argument
// is one word (a word in double quotes may hold spaces; `""` is the empty
// text); a command whose last argument is a text takes the rest of the line
// for it.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::sim {

struct CommandShape {
  enum class Form {
    Words,       // every argument one word
    RestIsText,  // the last argument is the rest of the line
    Until,       // CONDITION [ARGUMENT] SECONDS, the argument of host/log a text
  };
  int minArgs = 0;
  int maxArgs = 0;
  Form form = Form::Words;
};

struct Command {
  int line = 0;  // from 1
  std::string name;
  std::vector<std::string> args;
  std::string source;  // the line without its comment, for error lines
};

using ShapeLookup = std::function<const CommandShape*(std::string_view name)>;

// Splits `text` into commands. On the first malformed line returns false
// with "line N: why" in `err`.
bool parseScript(std::string_view text, const ShapeLookup& shapeOf, std::vector<Command>& out,
                 std::string& err);

// Whole texts as numbers (no spaces, nothing after the number); false
// otherwise. Numbers are finite.
bool readNumber(std::string_view s, double& v);
bool readNumber(std::string_view s, float& v);
bool readNumber(std::string_view s, int& v);

// The part of a line before its comment: a `#` that opens the line or that
// stands alone as a word (`# note`); `#Type` selectors are not comments.
std::string_view stripComment(std::string_view line);

}  // namespace tw::sim
