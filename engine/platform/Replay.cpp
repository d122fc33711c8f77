/*
 * Records a run of the game as lines of text and reads it back so that a later run can be compared
 * with it. The recorder writes a header with build, options, settings and data files, then for
 * each frame its clock, input, background-work news and a state hash, and finish adds the end
 * line. ReplayFile parses that text strictly, applyReplayEvent feeds events to the engine, and
 * ReplayTimeline tells background work what the recording saw in the current frame. Writer and
 * parser share one grammar, so a change to a line's form must be made in both.
 */
#include "engine/platform/Replay.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/core/Engine.h"
#include "engine/core/SettingsStore.h"
#include "engine/input/Input.h"
#include "engine/platform/AdService.h"
#include "engine/platform/HostLayer.h"
#include "engine/platform/Platform.h"
#include "engine/ui/UiEvents.h"

#ifndef TWINFORM_BUILD_ID
#define TWINFORM_BUILD_ID "unknown"
#endif

namespace tw {

namespace fs = std::filesystem;

// ---- the state hash ---------------------------------------------------------

namespace {

// FNV-1a style mixing over the state, eight bytes at a time, in lanes
// that do not wait on each other: names and flags, positions and scales,
// rotations, and two for component fields (taken in turns, field by field).
struct Hasher final : FieldHash {
  enum Lane { kNames, kPlaces, kTurns, kFields, kFields2 };
  // Each lane starts from a different value, so the same input leaves different results in
  // different lanes.
  uint64_t h[5] = {14695981039346656037ull, 0x9e3779b97f4a7c15ull, 0xc2b2ae3d27d4eb4full,
                   0x165667b19e3779f9ull, 0x27d4eb2f165667c5ull};
  Lane field = kFields;  // the lane of the field being taken
  static constexpr size_t kMaxPlaces = 8;
  std::string_view places[kMaxPlaces];
  size_t placeCount = 0;

  // Order matters: mixing a then b differs from b then a. The multiplication carries bits only
  // upwards, so the shift brings high bits back down for the next round.
  static void mix(uint64_t& x, uint64_t v) {
    x ^= v;
    x *= 1099511628211ull;
    x ^= x >> 29;
  }
  void u64(uint64_t v, Lane lane = kNames) { mix(h[lane], v); }
  // A text's own hash does not wait on the lane's, so that the hashes of
  // the many names in a row can be worked out side by side.
  static uint64_t textHash(std::string_view s) {
    uint64_t x = 14695981039346656037ull;
    // The length goes in first because the tail is padded with zeros: "a" and "a" followed by a
    // zero byte would otherwise both end in the word 0x61.
    mix(x, s.size());
    const char* p = s.data();
    size_t n = s.size();
    // Takes whole 8-byte words, then the tail: 11 bytes make one word and a 3-byte rest. memcpy
    // allows the text to start at any alignment.
    for (; n >= 8; p += 8, n -= 8) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      mix(x, w);
    }
    if (n) {
      // Gathered in a register: a short copy through memory makes the
      // 8-byte read after it wait for the bytes' stores.
      uint64_t w = 0;
      for (size_t i = 0; i < n; ++i)
        w |= static_cast<uint64_t>(static_cast<uint8_t>(p[i])) << (8 * i);
      mix(x, w);
    }
    return x;
  }
  void text(std::string_view s, Lane lane) { u64(textHash(s), lane); }
  // A field's text, each place in it taken as its number.
  void text(std::string_view s) override {
    // Replaces folders that differ from run to run. With "/data/x" as the first place,
    // "/data/x/a.png" is hashed as an empty text, place number 1 and "/a.png", so another folder
    // in that slot gives the same result.
    for (;;) {
      size_t at = std::string_view::npos, length = 0;
      uint64_t which = 0;
      for (size_t i = 0; i < placeCount; ++i) {
        // An empty place would match at 0 with length 0 and the loop would never advance, so it is
        // passed over. npos is the largest value, so a real match beats it, and on a tie the place
        // listed first wins.
        size_t found = places[i].empty() ? std::string_view::npos : s.find(places[i]);
        if (found < at) {
          at = found;
          length = places[i].size();
          which = i + 1;
        }
      }
      if (at == std::string_view::npos) return text(s, field);
      text(s.substr(0, at), field);
      u64(0x706c616365000000ull + which, field);
      s.remove_prefix(at + length);
    }
  }
  void name(std::string_view s) { text(s, kNames); }
  // Rounded to 1e-4, so that the last bits of a float do not count.
  void real(double v, Lane lane = kNames) {
    // For example 1.00004 becomes 10000.4, then 10000.9 after adding the half, and is cut to
    // 10000, the same as 1.0. Negative values subtract the half, so -0.00007 gives -1.
    double scaled = v * 1e4;
    // The bound lies just under the int64_t limit of about 9.22e18, because converting a larger
    // double would be undefined.
    if (std::isfinite(scaled) && std::fabs(scaled) < 9e18) {
      // Half away from zero, as llround, without its cost.
      u64(static_cast<uint64_t>(static_cast<int64_t>(scaled + (scaled < 0 ? -0.5 : 0.5))), lane);
    } else {
      // NaN, too large a positive value and too large a negative one each collapse to one fixed
      // number, whatever their exact bits.
      u64(std::isnan(v) ? 0x7ff8000000000001ull : (v > 0 ? 0x7ff0000000000001ull : 1), lane);
    }
  }
  void vec(Vec3 v, Lane lane) {
    real(v.x, lane);
    real(v.y, lane);
    real(v.z, lane);
  }
  // A component field's value.
  void whole(int64_t v) override { u64(static_cast<uint64_t>(v), field); }
  void number(double v) override { real(v, field); }
  void object(const GameObject* o) override {
    // By its path of names up to its root: the same object in another run.
    if (!o) return u64(0x6e756c6c, field);
    int depth = 0;
    for (const Transform* t = &o->transform(); t; t = t->parent(), ++depth)
      text(t->gameObject().name(), field);
    // The depth closes the path, marking how many of the names before it belong to this reference.
    u64(static_cast<uint64_t>(depth), field);
  }

  // Folds the lanes together in a fixed order, starting from the names lane, so equal values that
  // trade lanes change the result. The lanes stay untouched, and hashing could go on afterwards.
  uint64_t value() const {
    uint64_t v = h[kNames];
    for (uint64_t x : {h[kPlaces], h[kTurns], h[kFields], h[kFields2]}) {
      v ^= x + 0x9e3779b97f4a7c15ull + (v << 6) + (v >> 2);
      v *= 1099511628211ull;
    }
    return v;
  }
};

// Visits the object before its children and recurses down the tree, so the order of siblings and
// of components counts towards the hash.
void hashObject(Hasher& h, const GameObject& o) {
  h.name(o.name());
  h.name(o.tag());
  // The shift keeps bit 0 free for the active flag: layer 5 on an active object gives 11, on an
  // inactive one 10.
  h.u64(static_cast<uint64_t>(o.layer()) << 1 | (o.activeSelf() ? 1 : 0));
  const Transform& t = o.transform();
  h.vec(t.localPosition(), Hasher::kPlaces);
  h.vec(t.localScale(), Hasher::kPlaces);
  Quat q = t.localRotation();
  h.real(q.x, Hasher::kTurns);
  h.real(q.y, Hasher::kTurns);
  h.real(q.z, Hasher::kTurns);
  h.real(q.w, Hasher::kTurns);
  // Counts go in ahead of their lists, here and for children and roots, so that an entry moving
  // from one list to the next cannot leave the same sequence.
  h.u64(o.components().size());
  for (const auto& c : o.components()) {
    h.name(c->typeName());
    h.u64(c->enabled());
    // Every declared field of the type and its bases, each after its place
    // in the list, so that a value cannot pass for its neighbour's.
    uint64_t index = 0;
    // Runs from the component's own type up through its bases, with one index counting on across
    // them.
    for (const TypeInfo* t = c->type(); t; t = t->base) {
      for (const FieldInfo& f : t->fields) {
        // Counted before the check for a hash function, so a field without one still uses up its
        // number and the fields after it keep theirs.
        ++index;
        if (!f.hash) continue;
        // Odd numbers go to one lane and even ones to the other. Hasher::whole, number, object and
        // the one-argument text write to the lane set here, so it must be set before f.hash runs.
        h.field = index & 1 ? Hasher::kFields : Hasher::kFields2;
        h.u64(index, h.field);
        f.hash(c.get(), h);
      }
    }
  }
  const auto& children = t.children();
  h.u64(children.size());
  for (const Transform* child : children) hashObject(h, child->gameObject());
}

void hashScene(Hasher& h, const Scene& s) {
  h.name(s.name());
  h.u64(s.roots().size());
  for (const GameObject* o : s.roots()) hashObject(h, *o);
}

}  // namespace

// Hashes the loaded scenes, the persistent scene, the stored settings and the time scale. Two runs
// agree only if the engine hands over scenes and settings in the same order.
uint64_t stateHash(Engine& engine, std::span<const std::string> places) {
  Hasher h;
  // The data folder takes the first slot, leaving room for seven more places; further ones are
  // ignored. Slots hold views, so the strings must outlive this call. A place's position is what
  // gets hashed, so both runs must pass their places in the same order.
  h.places[h.placeCount++] = engine.platform().persistentDataPath().native();
  for (const std::string& p : places)
    if (h.placeCount < Hasher::kMaxPlaces) h.places[h.placeCount++] = p;
  for (const auto& s : engine.scenes()) hashScene(h, *s);
  if (const Scene* p = engine.persistentScene()) hashScene(h, *p);
  engine.prefs().visit([&h](std::string_view key, const auto& v) {
    h.name(key);
    using V = std::decay_t<decltype(v)>;
    if constexpr (std::is_same_v<V, int>) {
      // The type number sets equal-looking values apart: an int 1 goes in as 1 and 1, a float 1.0
      // as 2 and 10000.
      h.u64(1);
      h.u64(static_cast<uint64_t>(static_cast<int64_t>(v)));
    } else if constexpr (std::is_same_v<V, float>) {
      h.u64(2);
      h.real(v);
    } else {
      h.u64(3);
      // Stored texts are hashed as they stand; the replacing of places applies to component
      // fields.
      h.name(v);
    }
  });
  h.real(engine.time().timeScale());
  return h.value();
}

// Gives 16 lower-case digits with leading zeros, the form putHash writes: 255 becomes
// "00000000000000ff". The buffer has one more byte for the terminator.
std::string stateHashText(uint64_t hash) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(hash));
  return buf;
}

std::string_view buildId() {
  return TWINFORM_BUILD_ID;
}

// ---- what starts the game ---------------------------------------------------

void ReplayStart::takeStore(Engine& engine) {
  // Taking the store again replaces the former copy instead of adding to it.
  store.clear();
  engine.prefs().visit([this](std::string_view key, const auto& v) {
    StoredValue sv;
    sv.key = std::string(key);
    using V = std::decay_t<decltype(v)>;
    if constexpr (std::is_same_v<V, int>) {
      sv.type = StoredValue::Type::Int;
      sv.i = v;
    } else if constexpr (std::is_same_v<V, float>) {
      sv.type = StoredValue::Type::Float;
      sv.f = v;
    } else {
      sv.type = StoredValue::Type::Text;
      sv.s = v;
    }
    store.push_back(std::move(sv));
  });
}

void ReplayStart::applyStore(Engine& engine) const {
  SettingsStore& prefs = engine.prefs();
  // Settings that the recording did not have must go too, since they would change both the game's
  // course and the state hash.
  prefs.deleteAll();
  for (const StoredValue& v : store) {
    switch (v.type) {
      case StoredValue::Type::Int:
        prefs.setInt(v.key, v.i);
        break;
      case StoredValue::Type::Float:
        prefs.setFloat(v.key, v.f);
        break;
      case StoredValue::Type::Text:
        prefs.setString(v.key, v.s);
        break;
    }
  }
}

namespace {
// Lists the regular files below dir with their sizes. A folder that cannot be opened gives an
// empty list, and an error on the way ends the walk with what was found so far.
std::vector<std::pair<std::string, uint64_t>> listFiles(const fs::path& dir, size_t limit) {
  std::vector<std::pair<std::string, uint64_t>> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::string name = it->path().lexically_relative(dir).generic_string();
    // Compared with the path relative to dir, so "prefs.db" and names that continue it are left
    // out at the top, while "sub/prefs.db" stays in the list.
    if (name.starts_with("prefs.db")) continue;
    auto size = it->file_size(ec);
    if (ec) {
      // The loop stops on a set ec, so one file whose size cannot be read must not leave it set.
      ec.clear();
      continue;
    }
    files.emplace_back(std::move(name), static_cast<uint64_t>(size));
  }
  // Sorting comes before the cut, so that which files are kept does not hang on the order the file
  // system lists them in.
  std::sort(files.begin(), files.end());
  if (files.size() > limit) files.resize(limit);
  return files;
}
}  // namespace

void ReplayStart::takeDataFiles(const fs::path& dir, size_t limit) {
  dataFiles = listFiles(dir, limit);
}

// Compares names and sizes, not contents, and returns the first difference as text or an empty
// string for none. Recorded files are checked first, then files that are new here.
std::string ReplayStart::dataFilesDiffer(const fs::path& dir) const {
  // The limit leaves room for at least one file beyond the recorded ones, so that an extra can
  // show up: 10 recorded files give 256, 300 give 301.
  auto now = listFiles(dir, std::max<size_t>(dataFiles.size() + 1, 256));
  for (const auto& file : dataFiles) {
    const auto& name = file.first;
    const auto& size = file.second;
    auto it = std::find_if(now.begin(), now.end(), [&](const auto& f) { return f.first == name; });
    if (it == now.end())
      return "the recording's data folder held " + name + " (" + std::to_string(size) +
             " bytes), this one has no such file";
    if (it->second != size)
      return "the recording's data folder held " + name + " of " + std::to_string(size) +
             " bytes, this one's is " + std::to_string(it->second) + " bytes";
  }
  for (const auto& file : now) {
    const auto& name = file.first;
    bool known = std::any_of(dataFiles.begin(), dataFiles.end(),
                             [&](const auto& f) { return f.first == name; });
    if (!known) return "this data folder holds " + name + ", which the recording's did not";
  }
  return {};
}

// When a name was given more than once, the last value wins. The pointer leads into options and
// holds until that list changes; null means the option is absent.
const std::string* ReplayStart::option(std::string_view name) const {
  const std::string* found = nullptr;
  for (const auto& [k, v] : options)
    if (k == name) found = &v;
  return found;
}

// ---- recording --------------------------------------------------------------

namespace {
constexpr size_t kBufferSize = 64 * 1024;
// Not owned. The destructor and finish clear it, so it does not outlive the recorder it points to.
ReplayRecorder* gActive = nullptr;
}  // namespace

ReplayRecorder* ReplayRecorder::active() {
  return gActive;
}
void ReplayRecorder::setActive(ReplayRecorder* recorder) {
  gActive = recorder;
}

ReplayRecorder::~ReplayRecorder() {
  if (gActive == this) gActive = nullptr;
  if (file_) {
    // Saves what is buffered but writes no end line, so ReplayFile reports a recording that was
    // never finished as cut short.
    drain();
    std::fclose(file_);
  }
}

bool ReplayRecorder::open(const fs::path& file, const ReplayStart& start, std::string& err) {
  if (file_) std::fclose(file_);
  file_ = std::fopen(file.c_str(), "wb");
  if (!file_) {
    err = "cannot write the recording " + file.string() + ": " + std::strerror(errno);
    return false;
  }
  if (!buf_) buf_ = std::make_unique<char[]>(kBufferSize);
  used_ = 0;
  writeFailed_ = false;
  frames_ = 0;
  // The parser needs the version as the first line that is not empty, and looks for the build on
  // the line straight after it when the version does not fit.
  put("twinform-replay ");
  putNumber(kVersion);
  put("\nbuild ");
  putWord(buildId());
  putChar('\n');
  // Names are written as words and values as text to the end of the line, so a value may hold
  // spaces: name "my opt" with value "a b" gives "option my\sopt a b".
  for (const auto& [name, value] : start.options) {
    put("option ");
    putWord(name);
    putChar(' ');
    putText(value);
    putChar('\n');
  }
  for (const StoredValue& v : start.store) {
    put(v.type == StoredValue::Type::Int     ? "store int "
        : v.type == StoredValue::Type::Float ? "store float "
                                             : "store text ");
    putWord(v.key);
    putChar(' ');
    if (v.type == StoredValue::Type::Int) putNumber(v.i);
    if (v.type == StoredValue::Type::Float) putNumber(v.f);
    if (v.type == StoredValue::Type::Text) putText(v.s);
    putChar('\n');
  }
  for (const auto& [name, size] : start.dataFiles) {
    put("datafile ");
    // The size stands before the name because the name runs to the end of the line and may hold
    // spaces.
    putNumber(size);
    putChar(' ');
    putText(name);
    putChar('\n');
  }
  return true;
}

// Opens a frame that endFrame must close before the next begins. The parser also wants the numbers
// to run from 0 without gaps, and a frame time above 0.
void ReplayRecorder::beginFrame(uint64_t frame, double now, double dt) {
  if (!file_) return;
  put("frame ");
  putNumber(frame);
  putChar(' ');
  putNumber(now);
  putChar(' ');
  putNumber(dt);
  putChar('\n');
}

void ReplayRecorder::command(std::string_view line) {
  if (!file_) return;
  put("cmd ");
  putText(line);
  putChar('\n');
}

// Writes for instance "press touch Jump". Like the other event lines it must fall between
// beginFrame and endFrame, or the parser refuses the file.
void ReplayRecorder::press(ReplayLayer layer, std::string_view name) {
  if (!file_) return;
  put("press ");
  putLayer(layer);
  putWord(name);
  putChar('\n');
}

void ReplayRecorder::release(ReplayLayer layer, std::string_view name) {
  if (!file_) return;
  put("release ");
  putLayer(layer);
  putWord(name);
  putChar('\n');
}

void ReplayRecorder::axis(ReplayLayer layer, std::string_view name, float value) {
  if (!file_) return;
  put("axis ");
  putLayer(layer);
  putWord(name);
  putChar(' ');
  putNumber(value);
  putChar('\n');
}

// The parser accepts no negative pointer id, so id must be 0 or more.
void ReplayRecorder::pointerDown(int id, Vec2 at) {
  putPointer("down", id, at);
}
void ReplayRecorder::pointerMove(int id, Vec2 at) {
  putPointer("move", id, at);
}
void ReplayRecorder::pointerUp(int id, Vec2 at) {
  putPointer("up", id, at);
}

void ReplayRecorder::pointersCancelled() {
  if (!file_) return;
  put("pointer cancel\n");
}

// Object and operation are words and the text takes the rest of the line, as in "host Shop buy red
// hat".
void ReplayRecorder::hostCall(std::string_view object, std::string_view operation,
                              std::string_view text) {
  if (!file_) return;
  put("host ");
  putWord(object);
  putChar(' ');
  putWord(operation);
  putChar(' ');
  putText(text);
  putChar('\n');
}

void ReplayRecorder::adCompleted() {
  if (!file_) return;
  put("ad complete\n");
}

// Ids must count up from 0 separately for downloads and bundle reads, because the parser uses them
// as indexes. The name must not be empty. Unlike input, a start may also be written between
// frames.
void ReplayRecorder::workStarted(ReplayWorkKind kind, uint32_t id, std::string_view what) {
  if (!file_) return;
  put(kind == ReplayWorkKind::Web ? "web " : "load ");
  // The cast picks an overload: a uint32_t converts equally well to each of the putNumber types,
  // and the call would be ambiguous.
  putNumber(static_cast<uint64_t>(id));
  put(" start ");
  putText(what);
  putChar('\n');
}

// Notes what the game saw of a download in this frame, for instance "web 2 run 4096 -1 200". Done
// outranks paused, and any negative expected size is written as -1, the one negative value the
// parser accepts.
void ReplayRecorder::webSeen(uint32_t id, bool done, bool paused, uint64_t received,
                             int64_t expected, long status, std::string_view error) {
  if (!file_) return;
  put("web ");
  putNumber(static_cast<uint64_t>(id));
  put(done ? " done " : paused ? " paused " : " run ");
  putNumber(received);
  putChar(' ');
  if (expected < 0) {
    put("-1");
  } else {
    putNumber(static_cast<uint64_t>(expected));
  }
  putChar(' ');
  putNumber(static_cast<int>(status));
  // The error text ends a done line even when it is empty; the other phases must have nothing
  // after the status.
  if (done) {
    putChar(' ');
    putText(error);
  }
  putChar('\n');
}

// The parser refuses a step count above kReplayLoadSteps, so steps must stay within 0 and that
// limit.
void ReplayRecorder::loadSeen(uint32_t id, bool done, int steps, std::string_view error) {
  if (!file_) return;
  put("load ");
  putNumber(static_cast<uint64_t>(id));
  put(done ? " done " : " run ");
  putNumber(steps);
  if (done) {
    putChar(' ');
    putText(error);
  }
  putChar('\n');
}

void ReplayRecorder::endFrame(uint64_t hash) {
  if (!file_) return;
  put("check ");
  putHash(hash);
  putChar('\n');
  // Counted at the check line, so the number in the end line covers closed frames only; it must
  // equal the number of frames the parser finds.
  ++frames_;
}

// Call it after the last endFrame: the parser refuses an end line inside an open frame. It closes
// the file on success and on failure alike, so a second call reports that no recording is open.
bool ReplayRecorder::finish(uint64_t hash, std::string& err) {
  if (!file_) {
    err = "no recording is open";
    return false;
  }
  put("end ");
  putNumber(frames_);
  putChar(' ');
  putHash(hash);
  putChar('\n');
  drain();
  // A full disk may show itself only when the C library hands over its own buffer, so the flush
  // and the close are checked as well as the writes.
  if (std::fflush(file_) != 0) writeFailed_ = true;
  if (std::fclose(file_) != 0) writeFailed_ = true;
  file_ = nullptr;
  if (gActive == this) gActive = nullptr;
  if (writeFailed_) {
    err = "the recording could not be written whole (is the disk full?)";
    return false;
  }
  return true;
}

void ReplayRecorder::putPointer(const char* what, int id, Vec2 at) {
  if (!file_) return;
  put("pointer ");
  put(what);
  putChar(' ');
  putNumber(id);
  putChar(' ');
  putNumber(at.x);
  putChar(' ');
  putNumber(at.y);
  putChar('\n');
}

// A failed write is remembered for finish to report. The buffer is emptied even then, so that
// recording can go on without overrunning it.
void ReplayRecorder::drain() {
  if (!file_ || used_ == 0) return;
  if (std::fwrite(buf_.get(), 1, used_, file_) != used_) writeFailed_ = true;
  used_ = 0;
}

// Drains first when s does not fit: with 65000 of 65536 bytes used, 536 are left and a text of
// 1000 forces a write. A text larger than the whole buffer goes straight to the file, after the
// drain so that the order holds.
void ReplayRecorder::put(std::string_view s) {
  if (s.size() > kBufferSize - used_) {
    drain();
    if (s.size() > kBufferSize) {
      if (std::fwrite(s.data(), 1, s.size(), file_) != s.size()) writeFailed_ = true;
      return;
    }
  }
  std::memcpy(buf_.get() + used_, s.data(), s.size());
  used_ += s.size();
}

void ReplayRecorder::putChar(char c) {
  if (used_ == kBufferSize) drain();
  buf_[used_++] = c;
}

// Writes s so that it reads back as one space-separated word: "a b" becomes "a\sb".
void ReplayRecorder::putWord(std::string_view s) {
  // An empty word would vanish between two spaces, so it gets a mark. It cannot clash with a real
  // "\-", whose backslash is doubled.
  if (s.empty()) return put("\\-");
  for (char c : s) {
    switch (c) {
      case '\\':
        put("\\\\");
        break;
      case ' ':
        put("\\s");
        break;
      case '\t':
        put("\\t");
        break;
      case '\n':
        put("\\n");
        break;
      case '\r':
        put("\\r");
        break;
      default:
        putChar(c);
    }
  }
}

// For the last item of a line, where spaces and tabs can stay as they are. A carriage return is
// escaped too, because the parser strips one from the end of a line.
void ReplayRecorder::putText(std::string_view s) {
  for (char c : s) {
    switch (c) {
      case '\\':
        put("\\\\");
        break;
      case '\n':
        put("\\n");
        break;
      case '\r':
        put("\\r");
        break;
      default:
        putChar(c);
    }
  }
}

// Without a format, to_chars gives the shortest digits that read back to the same double, so
// clocks and positions survive the file exactly and no locale can change the decimal point.
void ReplayRecorder::putNumber(double v) {
  char tmp[32];
  auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
  put(std::string_view(tmp, static_cast<size_t>(r.ptr - tmp)));
}
// Kept apart from the double form so that 0.1f is written "0.1" and not with the longer digits of
// its value as a double.
void ReplayRecorder::putNumber(float v) {
  char tmp[32];
  auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
  put(std::string_view(tmp, static_cast<size_t>(r.ptr - tmp)));
}
void ReplayRecorder::putNumber(uint64_t v) {
  char tmp[24];
  auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
  put(std::string_view(tmp, static_cast<size_t>(r.ptr - tmp)));
}
void ReplayRecorder::putNumber(int v) {
  char tmp[16];
  auto r = std::to_chars(tmp, tmp + sizeof tmp, v);
  put(std::string_view(tmp, static_cast<size_t>(r.ptr - tmp)));
}

void ReplayRecorder::putHash(uint64_t h) {
  static constexpr char kDigits[] = "0123456789abcdef";
  char tmp[16];
  // Fills from the right, lowest four bits first, so leading zeros come by themselves: 0x1f ends
  // in "1f" after 14 zeros. readHash insists on all 16 digits.
  for (int i = 15; i >= 0; --i, h >>= 4) tmp[i] = kDigits[h & 15];
  put(std::string_view(tmp, 16));
}

void ReplayRecorder::putLayer(ReplayLayer layer) {
  put(layer == ReplayLayer::Touch ? "touch " : "virtual ");
}

// ---- reading ----------------------------------------------------------------

namespace {

constexpr uintmax_t kMaxFileBytes = 128ull * 1024 * 1024;  // hours of frames

// Cuts the next space-separated word off `rest`.
bool nextWord(std::string_view& rest, std::string_view& word) {
  // Only a single space separates words: from "a  b" the first call gives "a", and the second
  // finds an empty word and fails. After the last word rest is empty.
  if (rest.empty()) return false;
  size_t cut = rest.find(' ');
  word = rest.substr(0, cut);
  rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
  return !word.empty();
}

// Undoes putWord when isWord is set and putText otherwise. Escapes that the matching writer does
// not produce are refused, and after a failure out holds the part decoded so far.
bool unescape(std::string_view in, bool isWord, std::string& out) {
  out.clear();
  if (isWord && in == "\\-") return true;
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c != '\\') {
      out += c;
      continue;
    }
    // A backslash at the very end has nothing to escape.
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
  // The number must fill the whole text, so "12x", " 12" and an empty text fail, as does a value
  // too large for T. For floating-point types infinity and NaN are refused as well.
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc{} || r.ptr != s.data() + s.size()) return false;
  if constexpr (std::is_floating_point_v<T>) return std::isfinite(v);
  return true;
}

bool readHash(std::string_view s, uint64_t& h) {
  // The fixed length lets a hash that was cut short be told from a small one.
  if (s.size() != 16) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), h, 16);
  return r.ec == std::errc{} && r.ptr == s.data() + s.size() &&
         std::all_of(s.begin(), s.end(),
                     [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

bool ReplayFile::load(const fs::path& file, std::string& err) {
  std::error_code ec;
  auto size = fs::file_size(file, ec);
  if (ec) {
    err = "cannot read the replay " + file.string() + ": " + ec.message();
    return false;
  }
  // Checked before reading, because the whole file is then held in memory.
  if (size > kMaxFileBytes) {
    err = "the replay " + file.string() + " is larger than " + std::to_string(kMaxFileBytes >> 20) +
          " MiB";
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

// Reads line by line in three stages: version line, header lines, then frames up to the end line.
// Old contents are cleared first, so one object can load several files; after a failure the fields
// hold what was read until then.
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
  auto bad = [&](const std::string& why) {
    err = "line " + std::to_string(lineNo) + ": " + why;
    // A last line without a newline was probably broken off in writing, so the message adds that
    // hint. pos already stands behind the current line here.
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
    // Accepts files whose line ends were turned into CR LF. Empty lines are skipped but still
    // counted, so reported numbers match an editor's.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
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
      if (v != ReplayRecorder::kVersion) {
        // Name the build that wrote it when its next line says.
        std::string_view next = text.substr(pos, text.find('\n', pos) - pos);
        std::string_view b;
        if (nextWord(next, b) && b == "build" && nextWord(next, b)) build = std::string(b);
        err = "format version " + std::to_string(v) +
              (build.empty() ? std::string() : " (recorded by build " + build + ")") +
              "; this build (" + std::string(buildId()) + ") reads version " +
              std::to_string(ReplayRecorder::kVersion);
        return false;
      }
      continue;
    }
    if (ended) return bad("comes after the end line");

    if (key == "build" || key == "option" || key == "store" || key == "datafile") {
      // Options, store and data files describe the start, so they may not change once a frame has
      // been read.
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
          return bad("store takes int, float or text, not \"" + std::string(type) + "\"");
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
      if (key != "frame" && key != "end") return bad("unknown line \"" + std::string(key) + "\"");
      return bad("the header has no build line");
    }

    if (key == "frame") {
      // A frame stays open until its check line, and opening another before that means a line was
      // lost.
      if (inFrame) return bad("frame " + std::to_string(frames.size() - 1) + " has no check line");
      uint64_t n = 0;
      ReplayFrame f;
      std::string_view a, b, c;
      if (!nextWord(rest, a) || !nextWord(rest, b) || !nextWord(rest, c) || !rest.empty() ||
          !readNum(a, n) || !readNum(b, f.now) || !readNum(c, f.dt))
        return bad("frame takes N CLOCK FRAME-TIME");
      // Numbers must equal the position in frames: after frames 0 and 1 only "frame 2" is
      // accepted, so a missing or doubled frame is noticed.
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
      // Catches whole frames lost from the end even when the remaining lines are well formed.
      if (n != frames.size())
        return bad("the end line counts " + std::to_string(n) + " frames, the file holds " +
                   std::to_string(frames.size()));
      ended = true;
      continue;
    }
    // Background work begun between frames (at start-up, say) belongs to
    // the frame after; its news come in frames only.
    const bool work = key == "web" || key == "load";
    if (!inFrame && !work) return bad("\"" + std::string(key) + "\" outside a frame");
    // Null only for web and load lines between frames, since other keys were refused above. The
    // pointer is used within this turn of the loop alone, before another frame can move the
    // vector's elements.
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
        return bad("the input layer is touch or virtual, not \"" + std::string(layer) + "\"");
      // applyReplayEvent uses the layer to choose between the engine's touch and virtual input.
      e.layer = layer == "touch" ? ReplayLayer::Touch : ReplayLayer::Virtual;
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
        return bad("pointer takes down, move or up, not \"" + std::string(what) + "\"");
      }
    } else if (key == "host") {
      e.kind = ReplayEvent::Kind::Host;
      std::string_view o, op;
      if (!nextWord(rest, o) || !nextWord(rest, op) || !unescape(o, true, e.object) ||
          !unescape(op, true, e.operation) || !unescape(rest, false, e.text))
        return bad("host takes OBJECT OPERATION TEXT");
    } else if (key == "ad") {
      e.kind = ReplayEvent::Kind::Ad;
      if (rest != "complete") return bad("ad takes complete");
    } else if (key == "web" || key == "load") {
      ReplayWork w;
      w.line = lineNo;
      w.kind = key == "web" ? ReplayWorkKind::Web : ReplayWorkKind::Load;
      std::string_view id, phase, a, b, c;
      const std::string shape =
          key == "web" ? "web takes ID start NAME, ID run|paused RECEIVED EXPECTED "
                         "STATUS or ID done RECEIVED EXPECTED STATUS ERROR"
                       : "load takes ID start NAME, ID run STEPS or ID done STEPS ERROR";
      if (!nextWord(rest, id) || !readNum(id, w.id) || !nextWord(rest, phase)) return bad(shape);
      auto& begun = w.kind == ReplayWorkKind::Web ? webStarts : loadStarts;
      if (phase == "start") {
        w.phase = ReplayWork::Phase::Start;
        if (!unescape(rest, false, w.text) || w.text.empty()) return bad(shape);
        // A start must carry the next free id, so an id is also the index into webStarts or
        // loadStarts, as ReplayTimeline::started relies on.
        if (w.id != begun.size())
          return bad(std::string(key) + " " + std::to_string(w.id) + " begins where " +
                     std::to_string(begun.size()) + " was due");
        // Notes the frame the work belongs to: inside frame 4 the list holds 5 frames, giving 4;
        // between frames 4 and 5 it gives 5, the coming frame; at start-up it gives 0.
        begun.push_back({inside ? frames.size() - 1 : frames.size(), w.text});
        // A start between frames lives in the start list alone, as no open frame can hold it.
        if (!inside) continue;
      } else {
        if (!inside) return bad("\"" + std::string(key) + "\" news outside a frame");
        if (w.id >= begun.size())
          return bad(std::string(key) + " " + std::to_string(w.id) + " has not begun");
        if (phase == "run") {
          w.phase = ReplayWork::Phase::Run;
        } else if (phase == "paused" && w.kind == ReplayWorkKind::Web) {
          w.phase = ReplayWork::Phase::Paused;
        } else if (phase == "done") {
          w.phase = ReplayWork::Phase::Done;
        } else {
          return bad(shape);
        }
        // For a bundle read this field carries the number of steps, not bytes.
        if (!nextWord(rest, a) || !readNum(a, w.received)) return bad(shape);
        if (w.kind == ReplayWorkKind::Web) {
          // -1 is the recorder's form of an unknown size; no other negative number is valid.
          if (!nextWord(rest, b) || !readNum(b, w.expected) || w.expected < -1 ||
              !nextWord(rest, c) || !readNum(c, w.status))
            return bad(shape);
        } else if (w.received > static_cast<uint64_t>(kReplayLoadSteps)) {
          return bad("a bundle read has at most " + std::to_string(kReplayLoadSteps) + " steps");
        }
        // Only done carries a text, the error, which may be empty; on the other phases anything
        // left over makes the line invalid.
        if (w.phase == ReplayWork::Phase::Done) {
          if (!unescape(rest, false, w.text)) return bad(shape);
        } else if (!rest.empty()) {
          return bad(shape);
        }
      }
      inside->work.push_back(std::move(w));
      continue;
    } else {
      return bad("unknown line \"" + std::string(key) + "\"");
    }
    inside->events.push_back(std::move(e));
  }

  // No line with content was found, so the version was never set.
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

// ---- playing back -----------------------------------------------------------

bool applyReplayEvent(Engine& engine, const ReplayEvent& e) {
  using K = ReplayEvent::Kind;
  // Chosen before the switch but used by press, release and axis alone; for other events the layer
  // has no meaning.
  InputLayer& layer =
      e.layer == ReplayLayer::Touch ? engine.input().touch() : engine.input().virtualInput();
  switch (e.kind) {
    case K::Command:
      // A command is not carried out here: false tells the caller that the line in e.text is still
      // to be run.
      return false;
    case K::Press:
      layer.press(e.text);
      return true;
    case K::Release:
      layer.release(e.text);
      return true;
    case K::Axis:
      layer.setAxis(e.text, e.value);
      return true;
    case K::PointerDown:
      engine.system<UiEventSystem>().pointerDown(e.pointer, e.position);
      return true;
    case K::PointerMove:
      engine.system<UiEventSystem>().pointerMove(e.pointer, e.position);
      return true;
    case K::PointerUp:
      engine.system<UiEventSystem>().pointerUp(e.pointer, e.position);
      return true;
    case K::PointersCancelled:
      engine.system<UiEventSystem>().cancelAll();
      return true;
    case K::Host:
      HostLayer::deliver(e.object, e.operation, e.text);
      return true;
    case K::Ad:
      AdService::instance().runCompleted();
      return true;
  }
  return false;
}

// ---- background work on replay ---------------------------------------------

namespace {
// Not owned; the destructor clears it when it points to the timeline being destroyed.
ReplayTimeline* gTimeline = nullptr;
}

ReplayTimeline::ReplayTimeline(const ReplayFile& file, std::chrono::steady_clock::duration hold)
    : file_(file), hold_(hold) {}

ReplayTimeline::~ReplayTimeline() {
  if (gTimeline == this) gTimeline = nullptr;
}

ReplayTimeline* ReplayTimeline::active() {
  return gTimeline;
}

void ReplayTimeline::setActive(ReplayTimeline* timeline) {
  gTimeline = timeline;
}

// Checks work the game begins now against the recording. An id beyond the recorded list, or the
// same id under another name, means that this run has left the recorded course.
void ReplayTimeline::started(ReplayWorkKind kind, uint32_t id, std::string_view what) {
  const auto& begun = kind == ReplayWorkKind::Web ? file_.webStarts : file_.loadStarts;
  const std::string name = replayWorkName(kind, id, what);
  if (id >= begun.size()) {
    fail(name + " began in frame " + std::to_string(frame_) +
         ", which the recording never began: the game took another course");
  } else if (begun[id].second != what) {
    fail(name + " began in frame " + std::to_string(frame_) + " where the recording's was " +
         replayWorkName(kind, id, begun[id].second) + " (frame " + std::to_string(begun[id].first) +
         "): the game took another course");
  }
}

// Returns the news recorded for this work in the current frame, or null when there is none or the
// recording is over. Starts are passed over, so a start and news in the same frame still yield the
// news.
const ReplayWork* ReplayTimeline::due(ReplayWorkKind kind, uint32_t id) const {
  if (frame_ >= file_.frames.size()) return nullptr;
  for (const ReplayWork& w : file_.frames[frame_].work)
    if (w.kind == kind && w.id == id && w.phase != ReplayWork::Phase::Start) return &w;
  return nullptr;
}

void ReplayTimeline::fail(std::string why) {
  // The first failure is kept, since later ones are likely to follow from it.
  if (failure_.empty()) failure_ = std::move(why);
}

std::string replayWorkName(ReplayWorkKind kind, uint32_t id, std::string_view what) {
  return (kind == ReplayWorkKind::Web ? "download " : "bundle read ") + std::to_string(id) +
         " of " + std::string(what);
}

std::string_view replayAddressName(std::string_view url) {
  // The query and fragment go first, so a slash inside them is not taken for part of the path:
  // "host/packs/a.zip?from=x/y" gives "a.zip". An address that is a host alone gives the host.
  url = url.substr(0, url.find_first_of("?#"));
  size_t scheme = url.find("://");
  if (scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  size_t slash = url.rfind('/');
  return slash == std::string_view::npos ? url : url.substr(slash + 1);
}

// Names both builds when they differ, because a changed build is then a likely cause; the hashes
// are printed in the form the file holds, so they can be searched for there.
std::string replayMismatch(const ReplayFile& file, uint64_t frame, uint64_t recorded,
                           uint64_t now) {
  std::string who = file.build == buildId() ? "recorded by this same build " + file.build
                                            : "recorded by build " + file.build +
                                                  ", this is build " + std::string(buildId());
  return "no longer matches (format version " + std::to_string(file.version) + ", " + who +
         "): the state first differs after frame " + std::to_string(frame) + " (recorded " +
         stateHashText(recorded) + ", now " + stateHashText(now) + ")";
}

}  // namespace tw
