#pragma once
// Record and replay: every input that reaches the game, with its frame, in a
// readable line file, so that a run (a bug report) can be played again and
// give the same game.
//
// A file is a header, then one block per frame, then an end line:
//
//   twinform-replay 3                 format version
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
//   web 0 start Zyrvane.bundle        download 0 began (its address's last part)
//   web 0 run 65536 1733468 200       what the game saw of it from this frame on:
//                                     bytes received, expected (-1: unknown), HTTP status
//   web 0 paused 65536 1733468 200    (held while the network is unreachable)
//   web 0 done 1733468 1733468 200 ERROR   finished; the error text, none on success
//   load 0 start Zyrvane.bundle       bundle read 0 began (the file's name)
//   load 0 run 2                      steps the game saw of it
//   load 0 done 4 ERROR               finished; the error text, none on success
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
//
// Downloads and bundle reads finish on worker threads after a number of
// frames that depends on the machine and the network. The game sees their
// state change only where the engine takes in a worker's news at the start
// of a frame (WebRequest::poll, BundleManager::onFrameBegin); there each
// change is recorded ("web", "load"), and on replay each is shown in its
// recorded frame (see ReplayTimeline): the work itself runs again (the
// content is not in the file), its news is held back until its frame, and a
// frame waits for work that is slower than it was.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Vector.h"

namespace tw {

class Engine;

// A hash of the game state: the loaded scenes' objects (name, tag, layer,
// own active flag, local position, rotation and scale rounded to 1e-4,
// components, whether each is enabled and the values of their declared
// fields: numbers to 1e-4, objects by their path), the stored values and
// the time scale. Allocates nothing.
//
// Texts count without the places of this machine and run: the data folder
// and each of `places` (another folder, a local server's address) stand for
// themselves wherever a text holds them, so that a path or an address a
// component keeps hashes the same in a replay elsewhere.
uint64_t stateHash(Engine& engine, std::span<const std::string> places = {});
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

enum class ReplayWorkKind { Web, Load };
// The steps of a bundle read (BundleLoadOperation::kSteps).
inline constexpr int kReplayLoadSteps = 4;

// What the game saw of a piece of background work from one frame on.
struct ReplayWork {
  enum class Phase { Start, Run, Paused, Done };
  ReplayWorkKind kind = ReplayWorkKind::Web;
  Phase phase = Phase::Start;
  uint32_t id = 0;        // among the run's works of its kind, from 0 in start order
  uint64_t received = 0;  // bytes; a bundle read's steps
  int64_t expected = -1;  // bytes, -1 while unknown
  long status = 0;        // HTTP
  // Start: the address's last part or the file's name; done: the error,
  // empty on success.
  std::string text;
  int line = 0;  // in the file
};

struct ReplayFrame {
  double now = 0;
  double dt = 0;
  std::vector<ReplayEvent> events;
  std::vector<ReplayWork> work;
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
  static constexpr int kVersion = 3;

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
  // Background work, from the seams where the game takes in its news.
  void workStarted(ReplayWorkKind kind, uint32_t id, std::string_view what);
  void webSeen(uint32_t id, bool done, bool paused, uint64_t received, int64_t expected,
               long status, std::string_view error);
  void loadSeen(uint32_t id, bool done, int steps, std::string_view error);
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
  // Background work by id: the frame it began in and what it was of.
  std::vector<std::pair<uint64_t, std::string>> webStarts, loadStarts;
};

// A replay's frame-by-frame news of background work, taken from its file by
// the seams that take in a worker's news (main thread):
//
//   if (ReplayTimeline* tl = ReplayTimeline::active()) {
//     if (const ReplayWork* w = tl->due(ReplayWorkKind::Web, id)) {
//       wait until the transfer has got as far as *w (at most tl->hold()),
//       else tl->fail(why); then show *w
//     }  // no news in this frame: the game sees what it saw
//   }
//
// A seam that finds the work went otherwise than recorded (a download that
// fails now, a server that sends other bytes, work the recording never
// started) calls fail(); the replay stops after the frame with that reason.
class ReplayTimeline {
 public:
  // `hold`: the longest a frame waits for work to get as far as recorded.
  ReplayTimeline(const ReplayFile& file, std::chrono::steady_clock::duration hold);
  ~ReplayTimeline();
  ReplayTimeline(const ReplayTimeline&) = delete;
  ReplayTimeline& operator=(const ReplayTimeline&) = delete;

  // The frame about to run.
  void setFrame(uint64_t frame) { frame_ = frame; }
  uint64_t frame() const { return frame_; }
  std::chrono::steady_clock::duration hold() const { return hold_; }
  // Work `id` of `kind` begins, on `what` (as recorded); fails when the
  // recording began no such work.
  void started(ReplayWorkKind kind, uint32_t id, std::string_view what);
  // This frame's recorded news of the work; null when there is none.
  const ReplayWork* due(ReplayWorkKind kind, uint32_t id) const;
  // The first reason is kept.
  void fail(std::string why);
  const std::string& failure() const { return failure_; }
  bool failed() const { return !failure_.empty(); }

  static ReplayTimeline* active();
  static void setActive(ReplayTimeline* timeline);

 private:
  const ReplayFile& file_;
  std::chrono::steady_clock::duration hold_;
  uint64_t frame_ = 0;
  std::string failure_;
};

// "download 2 of Zyrvane.bundle", "bundle read 0 of Zyrvane.bundle".
std::string replayWorkName(ReplayWorkKind kind, uint32_t id, std::string_view what);
// The last part of an address's path, without its query: what a recording
// names a download by (the server's host and port differ between runs).
std::string_view replayAddressName(std::string_view url);

// Applies an input event to the engine as the device path would; commands
// are the runner's and are not applied here (false).
bool applyReplayEvent(Engine& engine, const ReplayEvent& event);

// The line that says a replay no longer matches: the file's version and
// build against this one's, and the first frame whose state differs.
std::string replayMismatch(const ReplayFile& file, uint64_t frame, uint64_t recorded, uint64_t now);

}  // namespace tw
