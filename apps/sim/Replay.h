#pragma once
// The runner's side of record and replay (engine/replay holds the file
// format, the recorder and the timeline).
//
// --record FILE: the start (scene, frame time, seed, platform, settings that
// differ from the shipped ones, stored values, data files), then each frame's
// commands that act on the game, host calls and ad completions, and the
// state hash after each frame.
//
// --replay FILE: starts as the recording did and plays its frames with their
// input instead of a script; after each frame the state hash must equal the
// recorded one, or the run stops with an error line that names the
// recording's version and build and the first frame that differs (code 2).
// The store starts with the recorded values and lives in memory only, so a
// replay never writes the player's stored values; without --data-dir it runs
// in a fresh temporary data folder. Downloads and bundle reads run again and
// the game sees their news in the recorded frames; a frame waits for work
// that is slower than it was, at most "replay.holdSeconds", and a download
// that fails now where it did not then (its server is gone) stops the replay
// with the reason (code 2).
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/sim/Script.h"
#include "engine/replay/BuildId.h"
#include "engine/replay/ReplayFile.h"
#include "engine/replay/ReplayPlayback.h"
#include "engine/replay/ReplayRecorder.h"
#include "engine/replay/ReplayTimeline.h"
#include "engine/replay/StateHash.h"

namespace tw::sim {

class Runner;
struct Options;

class SimReplay {
 public:
  // Reads the replay named by the options and turns its start into options
  // (replacing the script); false with the reason.
  static std::unique_ptr<SimReplay> forReplay(Runner& runner, Options& options, std::string& err);
  static std::unique_ptr<SimReplay> forRecord(Runner& runner);
  ~SimReplay();

  bool replaying() const { return file_ != nullptr; }
  // The data folder the replay made (removed at the end), if any.
  const std::optional<std::filesystem::path>& madeDataDir() const { return madeDataDir_; }

  // Once the store is open (recording) or instead of opening it (replay).
  bool start(std::string& err);
  // False when a replay has played all its frames.
  bool frameDue(uint64_t frame) const;
  // The replay's clock and frame time of the frame (the recording's).
  void frameTimes(uint64_t frame, double& now, double& dt) const;
  void beforeFrame(uint64_t frame, double now, double dt);
  // The replay's input of the current frame.
  void input();
  // After each frame: records the check, or compares it (false after fail()).
  bool afterFrame(uint64_t frame);
  // A command the runner is about to run (recorded when it acts on the game).
  void noteCommand(const Command& c);
  // At the end of a run: the state line; a recording's end line, a replay's
  // last comparison. False after fail().
  bool finish(uint64_t frames);

 private:
  explicit SimReplay(Runner& runner) : runner_(runner) {}
  bool parseCommands(std::string& err);

  Runner& runner_;
  std::filesystem::path path_;
  std::unique_ptr<ReplayFile> file_;
  std::unique_ptr<ReplayRecorder> recorder_;
  std::unique_ptr<ReplayTimeline> timeline_;  // a replay's, once started
  // What the state hash takes as places of this run (the app data folder,
  // the content server's address), besides the data folder.
  std::vector<std::string> places_;
  // A replay's commands, parsed before frame 0, by event line.
  std::vector<Command> commands_;
  size_t nextCommand_ = 0;
  uint64_t frame_ = 0;
  bool checkFailed_ = false;
  std::optional<std::filesystem::path> madeDataDir_;
};

}  // namespace tw::sim
