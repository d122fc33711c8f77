#pragma once
// What the game sees of a piece of background work (a download, a bundle
// read), frame by frame. Such work finishes on worker threads after a
// number of frames that depends on the machine and the network; the game
// sees its state change only where a system takes in a worker's news at
// the start of a frame (WebRequest::poll, BundleManager::onFrameBegin).
// There the system tells a WorkRecord each change while a run is recorded,
// and takes each change from a WorkScript while one is replayed, so that
// the game sees it in its recorded frame. The replay implements both.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace tw {

enum class WorkKind { Web, Load };
// The steps of a bundle read (BundleLoadOperation::kSteps).
inline constexpr int kLoadWorkSteps = 4;

// What the game saw of a piece of background work from one frame on.
struct WorkNews {
  enum class Phase { Start, Run, Paused, Done };
  WorkKind kind = WorkKind::Web;
  Phase phase = Phase::Start;
  uint32_t id = 0;        // among the run's works of its kind, from 0 in start order
  uint64_t received = 0;  // bytes; a bundle read's steps
  int64_t expected = -1;  // bytes, -1 while unknown
  long status = 0;        // HTTP
  // Start: the address's last part or the file's name; done: the error,
  // empty on success.
  std::string text;
  int line = 0;  // in the recording's file
};

// Where a recorded run's news of background work goes (main thread).
class WorkRecord {
 public:
  virtual void workStarted(WorkKind kind, uint32_t id, std::string_view what) = 0;
  virtual void webSeen(uint32_t id, bool done, bool paused, uint64_t received, int64_t expected,
                       long status, std::string_view error) = 0;
  virtual void loadSeen(uint32_t id, bool done, int steps, std::string_view error) = 0;

  // Null when nothing records.
  static WorkRecord* active();
  static void setActive(WorkRecord* record);

 protected:
  ~WorkRecord() = default;
};

// Where a replayed run's news of background work comes from (main thread):
//
//   if (WorkScript* script = WorkScript::active()) {
//     if (const WorkNews* w = script->due(WorkKind::Web, id)) {
//       wait until the transfer has got as far as *w (at most script->hold()),
//       else script->fail(why); then show *w
//     }  // no news in this frame: the game sees what it saw
//   }
//
// A system that finds the work went otherwise than recorded (a download
// that fails now, a server that sends other bytes, work the recording
// never started) calls fail(); the replay stops after the frame with that
// reason.
class WorkScript {
 public:
  // The frame about to run.
  virtual uint64_t frame() const = 0;
  // The longest a frame waits for work to get as far as recorded.
  virtual std::chrono::steady_clock::duration hold() const = 0;
  // Work `id` of `kind` begins, on `what`; fails when the recording began
  // no such work.
  virtual void started(WorkKind kind, uint32_t id, std::string_view what) = 0;
  // This frame's recorded news of the work; null when there is none.
  virtual const WorkNews* due(WorkKind kind, uint32_t id) const = 0;
  // The first reason is kept.
  virtual void fail(std::string why) = 0;

  // Null when nothing replays.
  static WorkScript* active();
  static void setActive(WorkScript* script);

 protected:
  ~WorkScript() = default;
};

// "download 2 of Zyrvane.bundle", "bundle read 0 of Zyrvane.bundle".
std::string workName(WorkKind kind, uint32_t id, std::string_view what);
// The last part of an address's path, without its query: what a recording
// names a download by (the server's host and port differ between runs).
std::string_view workAddressName(std::string_view url);

}  // namespace tw
