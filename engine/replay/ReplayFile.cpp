#include "engine/replay/ReplayFile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/replay/BuildId.h"

namespace tw {

namespace fs = std::filesystem;

namespace {

// Cuts the next space-separated word off `rest`.
bool nextWord(std::string_view& rest, std::string_view& word) {
  if (rest.empty()) return false;
  size_t cut = rest.find(' ');
  word = rest.substr(0, cut);
  rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
  return !word.empty();
}

bool unescape(std::string_view in, bool isWord, std::string& out) {
  out.clear();
  if (isWord && in == "\\-") return true;
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    if (++i == in.size()) return false;
    switch (in[i]) {
      case '\\':
        out += '\\';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 's':
        if (!isWord) return false;
        out += ' ';
        break;
      case 't':
        if (!isWord) return false;
        out += '\t';
        break;
      default:
        return false;
    }
  }
  return true;
}

template <class T>
bool readNum(std::string_view s, T& v) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc{} || r.ptr != s.data() + s.size()) return false;
  if constexpr (std::is_floating_point_v<T>) return std::isfinite(v);
  return true;
}

bool readHash(std::string_view s, uint64_t& h) {
  if (s.size() != 16) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), h, 16);
  return r.ec == std::errc{} && r.ptr == s.data() + s.size() &&
         std::all_of(s.begin(), s.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

std::string replayQuote(std::string_view text) {
  constexpr size_t kShown = 60;
  if (text.size() <= kShown) return "\"" + std::string(text) + "\"";
  size_t cut = kShown;
  // Not inside a character of several bytes.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) --cut;
  return "\"" + std::string(text.substr(0, cut)) + "...\" (" + std::to_string(text.size()) +
         " bytes)";
}

bool ReplayFile::load(const fs::path& file, std::string& err) {
  std::error_code ec;
  auto size = fs::file_size(file, ec);
  if (ec) {
    err = "cannot read the replay " + file.string() + ": " + ec.message();
    return false;
  }
  if (size > kReplayMaxFileBytes) {
    err = "the replay " + file.string() + " is larger than " +
          std::to_string(kReplayMaxFileBytes >> 20) + " MiB";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    err = "cannot read the replay " + file.string();
    return false;
  }
  std::ostringstream s;
  s << in.rdbuf();
  std::string why;
  if (!parse(s.str(), why)) {
    err = "replay " + file.string() + ": " + why;
    return false;
  }
  return true;
}

bool ReplayFile::parse(std::string_view text, std::string& err) {
  version = 0;
  build.clear();
  start = {};
  frames.clear();
  endHash = 0;

  webStarts.clear();
  loadStarts.clear();
  int lineNo = 0;
  bool inFrame = false;
  bool ended = false;
  std::string word1, word2;
  size_t pos = 0;
  size_t events = 0;
  // A frame's events and news, and the file's, are bounded before they are
  // kept: a file of one frame of millions of events is refused, not held.
  auto roomFor = [&](const ReplayFrame& f, bool counted = false) {
    return f.events.size() + f.work.size() < kReplayMaxFrameEvents &&
           (counted || ++events <= kReplayMaxEvents);
  };
  auto tooMany = [&](const ReplayFrame& f) {
    return f.events.size() + f.work.size() >= kReplayMaxFrameEvents
               ? "frame " + std::to_string(frames.size() - 1) + " has more than the " +
                     std::to_string(kReplayMaxFrameEvents) + " events a recording's frame may have"
               : "the file has more than the " + std::to_string(kReplayMaxEvents) +
                     " events a recording may have";
  };
  auto bad = [&](const std::string& why) {
    err = "line " + std::to_string(lineNo) + ": " + why;
    if (pos == text.size() && text.back() != '\n')
      err += " (the file ends inside this line: the recording was cut short)";
    return false;
  };

  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string_view line =
        text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (line.size() > kReplayMaxLineBytes)
      return bad("is longer than the " + std::to_string(kReplayMaxLineBytes) +
                 " bytes a recording's line may have");
    if (line.find('\0') != std::string_view::npos) return bad("holds a zero byte");

    std::string_view rest = line, key, w;
    nextWord(rest, key);
    if (version == 0) {
      int v = 0;
      if (key != "twinform-replay" || !nextWord(rest, w) || !readNum(w, v) || !rest.empty()) {
        err = "is no replay file (it does not begin with \"twinform-replay VERSION\")";
        return false;
      }
      version = v;
      if (v != kReplayVersion) {
        // Name the build that wrote it when its next line says.
        std::string_view next = text.substr(pos, text.find('\n', pos) - pos);
        std::string_view b;
        if (nextWord(next, b) && b == "build" && nextWord(next, b)) build = std::string(b);
        err = "format version " + std::to_string(v) +
              (build.empty() ? std::string() : " (recorded by build " + build + ")") +
              "; this build (" + std::string(buildId()) + ") reads version " +
              std::to_string(kReplayVersion);
        return false;
      }
      continue;
    }
    if (ended) return bad("comes after the end line");

    if (key == "build" || key == "option" || key == "store" || key == "datafile") {
      if (!frames.empty()) return bad(std::string(key) + " belongs before the first frame");
      if (key == "build") {
        if (!nextWord(rest, w) || !rest.empty() || !unescape(w, true, build))
          return bad("build takes one word");
      } else if (key == "option") {
        std::string name, value;
        if (!nextWord(rest, w) || !unescape(w, true, name) || !unescape(rest, false, value))
          return bad("option takes NAME VALUE");
        start.options.emplace_back(std::move(name), std::move(value));
      } else if (key == "store") {
        StoredValue v;
        std::string_view type, k;
        if (!nextWord(rest, type) || !nextWord(rest, k) || !unescape(k, true, v.key))
          return bad("store takes int|float|text KEY VALUE");
        if (type == "int") {
          v.type = StoredValue::Type::Int;
          if (!readNum(rest, v.i)) return bad("store int takes a 32-bit whole number");
        } else if (type == "float") {
          v.type = StoredValue::Type::Float;
          if (!readNum(rest, v.f)) return bad("store float takes a finite number");
        } else if (type == "text") {
          v.type = StoredValue::Type::Text;
          if (!unescape(rest, false, v.s)) return bad("store text: a bad escape");
        } else {
          return bad("store takes int, float or text, not " + replayQuote(type));
        }
        start.store.push_back(std::move(v));
      } else {
        uint64_t size = 0;
        std::string name;
        if (!nextWord(rest, w) || !readNum(w, size) || !unescape(rest, false, name) || name.empty())
          return bad("datafile takes SIZE NAME");
        start.dataFiles.emplace_back(std::move(name), size);
      }
      continue;
    }
    if (build.empty() && frames.empty() && !inFrame) {
      // The header's build line is required: a mismatch names it.
      if (key != "frame" && key != "end") return bad("unknown line " + replayQuote(key));
      return bad("the header has no build line");
    }

    if (key == "frame") {
      if (inFrame) return bad("frame " + std::to_string(frames.size() - 1) + " has no check line");
      uint64_t n = 0;
      ReplayFrame f;
      std::string_view a, b, c;
      if (!nextWord(rest, a) || !nextWord(rest, b) || !nextWord(rest, c) || !rest.empty() ||
          !readNum(a, n) || !readNum(b, f.now) || !readNum(c, f.dt))
        return bad("frame takes N CLOCK FRAME-TIME");
      if (n != frames.size())
        return bad("frame " + std::to_string(n) + " where frame " + std::to_string(frames.size()) +
                   " was due");
      if (f.now < 0 || f.dt <= 0) return bad("a frame's clock is 0 or more, its time above 0");
      frames.push_back(std::move(f));
      inFrame = true;
      continue;
    }
    if (key == "end") {
      if (inFrame) return bad("frame " + std::to_string(frames.size() - 1) + " has no check line");
      uint64_t n = 0;
      std::string_view a, b;
      if (!nextWord(rest, a) || !nextWord(rest, b) || !rest.empty() || !readNum(a, n) ||
          !readHash(b, endHash))
        return bad("end takes FRAMES HASH");
      if (n != frames.size())
        return bad("the end line counts " + std::to_string(n) + " frames, the file holds " +
                   std::to_string(frames.size()));
      ended = true;
      continue;
    }
    // Background work begun between frames (at start-up, say) belongs to
    // the frame after; its news come in frames only.
    const bool work = key == "web" || key == "load";
    if (!inFrame && !work) return bad(replayQuote(key) + " outside a frame");
    ReplayFrame* inside = inFrame ? &frames.back() : nullptr;
    if (key == "check") {
      ReplayFrame& f = *inside;
      std::string_view h;
      if (!nextWord(rest, h) || !rest.empty() || !readHash(h, f.check))
        return bad("check takes a hash of 16 hex digits");
      inFrame = false;
      continue;
    }

    ReplayEvent e;
    e.line = lineNo;
    if (key == "cmd") {
      e.kind = ReplayEvent::Kind::Command;
      if (rest.empty() || !unescape(rest, false, e.text)) return bad("cmd takes a command line");
    } else if (key == "press" || key == "release" || key == "axis") {
      std::string_view layer, name;
      if (!nextWord(rest, layer) || !nextWord(rest, name) || !unescape(name, true, e.text))
        return bad(std::string(key) + " takes LAYER NAME");
      if (layer != "touch" && layer != "virtual")
        return bad("the input layer is touch or virtual, not " + replayQuote(layer));
      e.layer = layer == "touch" ? InputLayerKind::Touch : InputLayerKind::Virtual;
      if (key == "axis") {
        e.kind = ReplayEvent::Kind::Axis;
        if (!readNum(rest, e.value)) return bad("axis takes LAYER NAME VALUE");
      } else {
        e.kind = key == "press" ? ReplayEvent::Kind::Press : ReplayEvent::Kind::Release;
        if (!rest.empty()) return bad(std::string(key) + " takes LAYER NAME");
      }
    } else if (key == "pointer" && rest == "cancel") {
      e.kind = ReplayEvent::Kind::PointersCancelled;
    } else if (key == "pointer") {
      std::string_view what, id, x, y;
      if (!nextWord(rest, what) || !nextWord(rest, id) || !nextWord(rest, x) ||
          !nextWord(rest, y) || !rest.empty() || !readNum(id, e.pointer) || e.pointer < 0 ||
          !readNum(x, e.position.x) || !readNum(y, e.position.y))
        return bad("pointer takes down|move|up ID X Y");
      if (what == "down") {
        e.kind = ReplayEvent::Kind::PointerDown;
      } else if (what == "move") {
        e.kind = ReplayEvent::Kind::PointerMove;
      } else if (what == "up") {
        e.kind = ReplayEvent::Kind::PointerUp;
      } else {
        return bad("pointer takes down, move or up, not " + replayQuote(what));
      }
    } else if (key == "host") {
      e.kind = ReplayEvent::Kind::Host;
      std::string_view o, op;
      if (!nextWord(rest, o) || !nextWord(rest, op) || !unescape(o, true, e.object) ||
          !unescape(op, true, e.operation) || !unescape(rest, false, e.text))
        return bad("host takes OBJECT OPERATION TEXT");
    } else if (key == "screen") {
      e.kind = ReplayEvent::Kind::Screen;
      std::string_view a, b;
      int width = 0, height = 0;
      if (!nextWord(rest, a) || !nextWord(rest, b) || !readNum(a, width) || !readNum(b, height) ||
          !readNum(rest, e.value) || width < 1 || height < 1 || width > 65536 || height > 65536 ||
          e.value <= 0)
        return bad("screen takes WIDTH HEIGHT DPI");
      e.position = Vec2(static_cast<float>(width), static_cast<float>(height));
    } else if (key == "ad") {
      e.kind = ReplayEvent::Kind::Ad;
      if (rest != "complete") return bad("ad takes complete");
    } else if (key == "web" || key == "load") {
      WorkNews w;
      w.line = lineNo;
      w.kind = key == "web" ? WorkKind::Web : WorkKind::Load;
      std::string_view id, phase, a, b, c;
      const std::string shape =
          key == "web" ? "web takes ID start NAME, ID run|paused RECEIVED EXPECTED "
                         "STATUS or ID done RECEIVED EXPECTED STATUS ERROR"
                       : "load takes ID start NAME, ID run STEPS or ID done STEPS ERROR";
      if (!nextWord(rest, id) || !readNum(id, w.id) || !nextWord(rest, phase)) return bad(shape);
      auto& begun = w.kind == WorkKind::Web ? webStarts : loadStarts;
      if (phase == "start") {
        w.phase = WorkNews::Phase::Start;
        if (!unescape(rest, false, w.text) || w.text.empty()) return bad(shape);
        if (w.id != begun.size())
          return bad(std::string(key) + " " + std::to_string(w.id) + " begins where " +
                     std::to_string(begun.size()) + " was due");
        if (++events > kReplayMaxEvents)
          return bad("the file has more than the " + std::to_string(kReplayMaxEvents) +
                     " events a recording may have");
        begun.push_back({inside ? frames.size() - 1 : frames.size(), w.text});
        if (!inside) continue;
      } else {
        if (!inside) return bad(replayQuote(key) + " news outside a frame");
        if (w.id >= begun.size())
          return bad(std::string(key) + " " + std::to_string(w.id) + " has not begun");
        if (phase == "run") {
          w.phase = WorkNews::Phase::Run;
        } else if (phase == "paused" && w.kind == WorkKind::Web) {
          w.phase = WorkNews::Phase::Paused;
        } else if (phase == "done") {
          w.phase = WorkNews::Phase::Done;
        } else {
          return bad(shape);
        }
        if (!nextWord(rest, a) || !readNum(a, w.received)) return bad(shape);
        if (w.kind == WorkKind::Web) {
          if (!nextWord(rest, b) || !readNum(b, w.expected) || w.expected < -1 ||
              !nextWord(rest, c) || !readNum(c, w.status))
            return bad(shape);
        } else if (w.received > static_cast<uint64_t>(kLoadWorkSteps)) {
          return bad("a bundle read has at most " + std::to_string(kLoadWorkSteps) + " steps");
        }
        if (w.phase == WorkNews::Phase::Done) {
          if (!unescape(rest, false, w.text)) return bad(shape);
        } else if (!rest.empty()) {
          return bad(shape);
        }
      }
      if (!roomFor(*inside, w.phase == WorkNews::Phase::Start)) return bad(tooMany(*inside));
      inside->work.push_back(std::move(w));
      continue;
    } else {
      return bad("unknown line " + replayQuote(key));
    }
    if (!roomFor(*inside)) return bad(tooMany(*inside));
    inside->events.push_back(std::move(e));
  }

  if (version == 0) {
    err = "is empty";
    return false;
  }
  if (!ended) {
    err = frames.empty() ? std::string("ends before its first frame: the recording was cut short")
                         : "ends in frame " + std::to_string(frames.size() - 1) +
                               " without its end line: the recording was cut short";
    return false;
  }
  return true;
}

}  // namespace tw
