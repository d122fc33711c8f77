/*
 * Turns the text of a script into a list of commands, line by line. parseScript cuts off the
 * comment, takes the first word as the command's name and asks the caller's lookup for its shape,
 * which decides how the remaining text is split into arguments. The first bad line ends the parse
 * with its number in the error, while the commands read before it stay in the output list. The
 * number readers at the side share one template and leave their target untouched on failure.
 */
#include "apps/sim/Script.h"

#include <charconv>
#include <cmath>

namespace tw::sim {

namespace {

// '\n' is absent because parseScript cuts lines there first; '\r' is present so that trim drops it
// from files with CRLF line ends.
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

// A text argument: `""` stands for the empty text, anything else as written.
std::string textArg(std::string_view s) {
  s = trim(s);
  return s == "\"\"" ? std::string() : std::string(s);
}

// Takes the next word off the front of `rest`; false at the end or on a
// quote that is never closed.
bool nextWord(std::string_view& rest, std::string& word, std::string& err) {
  // False with `err` still empty means the end of the text; callers look at `err` to tell that
  // from a bad quote.
  rest = trim(rest);
  if (rest.empty()) return false;
  if (rest.front() == '"') {
    size_t close = rest.find('"', 1);
    if (close == std::string_view::npos) {
      err = "a quote that is not closed";
      return false;
    }
    // `"a"b` is refused rather than split into two words. A quote further inside a word, as in
    // `a"b`, is an ordinary character.
    if (close + 1 < rest.size() && !isSpace(rest[close + 1])) {
      err = "text right after a closing quote";
      return false;
    }
    // For `"a b" c` the closing quote is at 4, so three characters are taken. `""` gives an empty
    // word and still returns true.
    word = std::string(rest.substr(1, close - 1));
    rest.remove_prefix(close + 1);
    return true;
  }
  size_t end = 0;
  while (end < rest.size() && !isSpace(rest[end])) ++end;
  word = std::string(rest.substr(0, end));
  rest.remove_prefix(end);
  return true;
}

bool splitWords(std::string_view rest, std::vector<std::string>& words, std::string& err) {
  std::string w;
  while (nextWord(rest, w, err)) words.push_back(w);
  return err.empty();
}

}  // namespace

namespace {
template <class T>
bool readWhole(std::string_view s, T& v) {
  // std::from_chars takes a leading minus but no plus, so `+5` needs its sign removed first.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  T x{};
  auto r = std::from_chars(s.data(), s.data() + s.size(), x);
  // The end pointer must reach the end of the text: `5s` stops after the 5 and is refused.
  // Overflow shows up in `ec`.
  if (s.empty() || r.ec != std::errc{} || r.ptr != s.data() + s.size()) return false;
  if constexpr (std::is_floating_point_v<T>) {
    // std::from_chars also reads "inf" and "nan" as floating-point values.
    if (!std::isfinite(x)) return false;
  }
  v = x;
  return true;
}
}  // namespace

bool readNumber(std::string_view s, double& v) {
  return readWhole(s, v);
}
bool readNumber(std::string_view s, float& v) {
  return readWhole(s, v);
}
bool readNumber(std::string_view s, int& v) {
  return readWhole(s, v);
}

std::string_view stripComment(std::string_view line) {
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '#') continue;
    bool opensLine = trim(line.substr(0, i)).empty();
    // In `wait 1 # note` the `#` has a space on both sides and the line is cut at 7; in `click
    // #Button` a letter follows, so the selector stays.
    bool alone = i > 0 && isSpace(line[i - 1]) && (i + 1 == line.size() || isSpace(line[i + 1]));
    if (opensLine || alone) return line.substr(0, i);
  }
  return line;
}

bool parseScript(std::string_view text, const ShapeLookup& shapeOf, std::vector<Command>& out,
                 std::string& err) {
  // A UTF-8 byte order mark would otherwise become part of the first command's name.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int lineNo = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    ++lineNo;
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = trim(stripComment(text.substr(pos, nl - pos)));
    pos = nl + 1;
    if (line.empty()) continue;
    auto fail = [&](const std::string& why) {
      err = "line " + std::to_string(lineNo) + ": " + why;
      return false;
    };
    Command cmd;
    cmd.line = lineNo;
    cmd.source = std::string(line);
    std::string_view rest = line;
    std::string wordErr;
    nextWord(rest, cmd.name, wordErr);
    if (!wordErr.empty()) return fail(wordErr);
    const CommandShape* shape = shapeOf(cmd.name);
    if (!shape) return fail("unknown command \"" + cmd.name + "\"");

    switch (shape->form) {
      case CommandShape::Form::Words:
        if (!splitWords(rest, cmd.args, wordErr)) return fail(wordErr);
        break;
      case CommandShape::Form::RestIsText: {
        std::string w;
        // The loop stops one short of maxArgs: with 2, one word is taken and the rest is the text;
        // with 1, no word is.
        while (static_cast<int>(cmd.args.size()) + 1 < shape->maxArgs && nextWord(rest, w, wordErr))
          cmd.args.push_back(w);
        if (!wordErr.empty()) return fail(wordErr);
        // A missing text adds no argument, so the count check below decides whether it may be left
        // out; `""` adds an empty one.
        if (!trim(rest).empty()) cmd.args.push_back(textArg(rest));
        break;
      }
      case CommandShape::Form::Until: {
        // CONDITION first, SECONDS last, and between them the condition's
        // argument: a text for host and log, one word otherwise.
        std::string kind;
        if (!nextWord(rest, kind, wordErr)) return fail(wordErr.empty() ? "until what?" : wordErr);
        rest = trim(rest);
        // `until host level done 5` splits at the last space into "level done" and "5". With
        // `until host 5` there is no space left, so 5 counts as the seconds and the text is
        // reported missing.
        size_t lastSpace = rest.find_last_of(" \t");
        std::string_view secs =
            lastSpace == std::string_view::npos ? rest : rest.substr(lastSpace + 1);
        std::string_view middle =
            lastSpace == std::string_view::npos ? std::string_view{} : rest.substr(0, lastSpace);
        if (secs.empty()) return fail("until " + kind + " needs a time limit in seconds");
        cmd.args.push_back(kind);
        if (kind == "host" || kind == "log") {
          if (trim(middle).empty()) return fail("until " + kind + " needs a text");
          cmd.args.push_back(textArg(middle));
        } else {
          std::vector<std::string> words;
          if (!splitWords(middle, words, wordErr)) return fail(wordErr);
          if (words.size() != 1) return fail("until " + kind + " takes one name or selector");
          cmd.args.push_back(words[0]);
        }
        // The seconds stay text here, unchecked as a number. An `until` that gets this far has
        // three arguments: condition, argument, seconds.
        cmd.args.push_back(std::string(secs));
        break;
      }
    }
    int n = static_cast<int>(cmd.args.size());
    if (n < shape->minArgs || n > shape->maxArgs) {
      std::string want =
          shape->minArgs == shape->maxArgs
              ? std::to_string(shape->minArgs)
              : std::to_string(shape->minArgs) + " to " + std::to_string(shape->maxArgs);
      return fail(cmd.name + " takes " + want + " argument" + (shape->maxArgs == 1 ? "" : "s") +
                  ", got " + std::to_string(n));
    }
    out.push_back(std::move(cmd));
  }
  return true;
}

}  // namespace tw::sim
