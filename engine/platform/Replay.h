#pragma once
// Record and replay: every input that reaches the game, with its frame, in a
// readable line file, so that a run (a bug report) can be played again and
// give the same game.
//
// A file is a header, then one block per frame, then an end line:
//
//   twinform-replay 1                 format version
//   build 8c01fcb1a2b3                the build that recorded it
//   option frame-dt 0.02              how the app was started (NAME VALUE)
//   store int QEN_score 1500          the stored values at start
//   datafile 1048576 Qenmara.bundle   files in the data folder at start
//   frame 0 0 0.02                    frame N, its unscaled clock, its frame time
//   cmd click Canvas/PlayButton       a runner command (apps/sim)
//   press touch FireBullets           release LAYER NAME, axis LAYER NAME VALUE
//   pointer down 0 120 340            pointer move|up ID X Y (screen pixels), pointer cancel
//   host AndroidReceiver CustomReward Coinm50
//   ad complete                       a rewarded video watched to the end
//   check 3f0c9a1b2c3d4e5f            the state hash after the frame
//   end 1200 3f0c9a1b2c3d4e5f         frames run, the state hash at the end
//
// Words are escaped (\\ \s \t \n \r, \- for an empty word); a last text
// (a command, a host text, an option's value) escapes \\ \n \r only.
//
// Recording is fed by whoever delivers input: the headless runner, and the
// windowed app from its event path (see ReplayRecorder). Host calls and ad
// completions that arrive from other threads are recorded by the host layer
// and the ad service themselves while a recorder is active.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Vector.h"

namespace tw {

class Engine;

// A hash of the game state: the loaded scenes' objects (name, tag, layer,
// own active flag, local position, rotation and scale rounded to 1e-4,
// components and whether each is enabled), the stored values and the time
// scale. Allocates nothing.
uint64_t stateHash(Engine& engine);
// 16 lower-case hex digits.
std::string stateHashText(uint64_t hash);

// The build that made this program (the source's commit when it was
// configured), written into recordings and named when one no longer matches.
std::string_view buildId();

enum class ReplayLayer { Touch, Virtual };

struct ReplayEvent {
  enum class Kind {
    Command,
    Press,
    Release,
    Axis,
    PointerDown,
    PointerMove,
    PointerUp,
    PointersCancelled,
    Host,
    Ad
  };
  Kind kind = Kind::Command;
  ReplayLayer layer = ReplayLayer::Touch;
  int pointer = 0;
  float value = 0;  // an axis value
  Vec2 position;    // a pointer's
  // A command's line; an input's name; a host call's object, operation, text.
  std::string text;
  std::string object;
  std::string operation;
  int line = 0;  // in the file
};

struct ReplayFrame {
  double now = 0;
  double dt = 0;
  std::vector<ReplayEvent> events;
  uint64_t check = 0;
};

struct StoredValue {
  enum class Type { Int, Float, Text };
  Type type = Type::Int;
  std::string key;
  int i = 0;
  float f = 0;
  std::string s;
};

// What starts the same game again.
struct ReplayStart {
  std::vector<std::pair<std::string, std::string>> options;  // in order
  std::vector<StoredValue> store;
  std::vector<std::pair<std::string, uint64_t>> dataFiles;  // name, size

  // The engine's stored values now.
  void takeStore(Engine& engine);
  // The regular files under `dir` (names relative to it, '/' between
  // folders), without the store's own files ("prefs.db*"); at most `limit`.
  void takeDataFiles(const std::filesystem::path& dir, size_t limit = 256);
  // Replaces the engine's stored values with the recorded ones.
  void applyStore(Engine& engine) const;
  // The first difference between the recorded data files and those under
  // `dir` as one sentence; empty when they agree.
  std::string dataFilesDiffer(const std::filesystem::path& dir) const;
  // The value of the last option `name`; null when there is none.
  const std::string* option(std::string_view name) const;
};

// Writes a recording. Every write goes to a buffer made at open and reaches
// the file when the buffer is full or at finish, so a frame's recording
// allocates nothing.
//
// The headless runner (and the windowed app, whose frames run through
// sim::Runner::frame) opens it for --record, makes it the active one, writes
// each frame's clock and check and the runner's commands. Whoever feeds
// device input adds one call beside each event it feeds, in the frame's
// input phase:
//   if (ReplayRecorder* rec = ReplayRecorder::active()) rec->pointerDown(id, at);
//   if (ReplayRecorder* rec = ReplayRecorder::active()) rec->axis(ReplayLayer::Virtual, name, v);
// Host calls and ad completions posted by their backends record themselves.
// Used on its own:
//   rec.open(file, start, err);  ReplayRecorder::setActive(&rec);
//   each frame: rec.beginFrame(n, now, dt); engine.runFrame(now, dt, input);
//               rec.endFrame(stateHash(engine));
//   at the end: rec.finish(stateHash(engine), err);
class ReplayRecorder {
 public:
  static constexpr int kVersion = 1;

  ReplayRecorder() = default;
  ~ReplayRecorder();
  ReplayRecorder(const ReplayRecorder&) = delete;
  ReplayRecorder& operator=(const ReplayRecorder&) = delete;

  // Creates (or empties) the file and writes the header; false with the
  // reason when the file cannot be written.
  bool open(const std::filesystem::path& file, const ReplayStart& start, std::string& err);
  bool isOpen() const { return file_ != nullptr; }

  void beginFrame(uint64_t frame, double now, double dt);
  void command(std::string_view line);
  void press(ReplayLayer layer, std::string_view name);
  void release(ReplayLayer layer, std::string_view name);
  void axis(ReplayLayer layer, std::string_view name, float value);
  void pointerDown(int id, Vec2 at);
  void pointerMove(int id, Vec2 at);
  void pointerUp(int id, Vec2 at);
  // Every pointer ends where it is (the window lost its focus).
  void pointersCancelled();
  void hostCall(std::string_view object, std::string_view operation, std::string_view text);
  void adCompleted();
  void endFrame(uint64_t hash);
  // Writes the end line, flushes and closes; false with the reason when any
  // write failed (the file is then incomplete).
  bool finish(uint64_t hash, std::string& err);

  // While set, input that arrives outside the feeder's own calls (host
  // calls and ad completions posted by a backend) is recorded on it; main
  // thread.
  static ReplayRecorder* active();
  static void setActive(ReplayRecorder* recorder);

 private:
  void put(std::string_view s);
  void putChar(char c);
  void putWord(std::string_view s);
  void putText(std::string_view s);
  void putNumber(double v);
  void putNumber(float v);
  void putNumber(uint64_t v);
  void putNumber(int v);
  void putHash(uint64_t h);
  void putLayer(ReplayLayer layer);
  void putPointer(const char* what, int id, Vec2 at);
  void drain();

  std::FILE* file_ = nullptr;
  std::unique_ptr<char[]> buf_;
  size_t used_ = 0;
  bool writeFailed_ = false;
  uint64_t frames_ = 0;
};

// A recording read back whole. load() checks every line before anything
// plays: a file of another format version, a malformed or truncated one is
// refused with the file's line in the reason.
class ReplayFile {
 public:
  bool load(const std::filesystem::path& file, std::string& err);
  bool parse(std::string_view text, std::string& err);

  int version = 0;
  std::string build;
  ReplayStart start;
  std::vector<ReplayFrame> frames;
  uint64_t endHash = 0;
};

// Applies an input event to the engine as the device path would; commands
// are the runner's and are not applied here (false).
bool applyReplayEvent(Engine& engine, const ReplayEvent& event);

// The line that says a replay no longer matches: the file's version and
// build against this one's, and the first frame whose state differs.
std::string replayMismatch(const ReplayFile& file, uint64_t frame, uint64_t recorded, uint64_t now);

}  // namespace tw
