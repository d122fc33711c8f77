#include "apps/sim/Replay.h"

#include <stdlib.h>

#include <array>
#include <charconv>
#include <cmath>

#include "apps/content-server/ContentServer.h"
#include "apps/sim/Runner.h"
#include "engine/core/AppSettings.h"
#include "engine/core/Log.h"
#include "engine/platform/Platform.h"
#include "engine/runtime/Engine.h"

namespace tw::sim {

namespace fs = std::filesystem;

namespace {

// Commands that only look (they print a value) and the timing ones: neither
// is input to the game, so neither is recorded nor taken from a replay.
constexpr std::array<std::string_view, 13> kNotInput = {
    "at",     "wait",  "until", "quit",  "get",       "enabled", "getstatic",
    "active", "prefs", "file",  "scene", "timescale", "platform"};

// A name not in the list counts as input, so a new command that only looks must be added to
// kNotInput or it will be recorded.
bool isInput(std::string_view name) {
  for (std::string_view n : kNotInput)
    if (n == name) return false;
  return true;
}

// Also used for doubles, where it lets "inf" and "nan" through; the caller has to test for those.
template <class T>
bool readWhole(std::string_view s, T& v) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc{} && r.ptr == s.data() + s.size();
}

// A line's text as an error names it: a long one only in part.
std::string shortPart(std::string_view text) {
  return text.size() <= 200 ? std::string(text) : replayQuote(text);
}

// The shortest text that reads back as the same double, so a recorded frame-dt returns through
// readWhole without any change.
std::string numberText(double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

// Only a folder that forReplay made is deleted; one given with --data-dir leaves madeDataDir_
// unset. The error code form is used because an exception leaving a destructor would end the
// program.
SimReplay::~SimReplay() {
  recorder_.reset();
  timeline_.reset();
  if (madeDataDir_) {
    std::error_code ec;
    fs::remove_all(*madeDataDir_, ec);
  }
}

// The record option must be set, as it is dereferenced without a test. The file is not opened
// until start.
std::unique_ptr<SimReplay> SimReplay::forRecord(Runner& runner) {
  std::unique_ptr<SimReplay> r(new SimReplay(runner));
  r->path_ = *runner.options().record;
  r->recorder_ = std::make_unique<ReplayRecorder>();
  return r;
}

// Applies the recorded options to o in file order: a later single value replaces an earlier one,
// while settings add up. On nullptr the reason is in err and o may already be partly changed.
std::unique_ptr<SimReplay> SimReplay::forReplay(Runner& runner, Options& o, std::string& err) {
  std::unique_ptr<SimReplay> r(new SimReplay(runner));
  r->path_ = *o.replay;
  r->file_ = std::make_unique<ReplayFile>();
  if (!r->file_->load(r->path_, err)) return nullptr;
  const std::string where = "replay " + r->path_.string() + ": ";

  for (const auto& option : r->file_->start.options) {
    const std::string& name = option.first;
    const std::string& value = option.second;
    // Returning nullptr lets a branch set the message and leave the function in one statement.
    auto bad = [&](const std::string& why) {
      err = where + "option " + name + " " + value + ": " + why;
      return nullptr;
    };
    if (name == "scene") {
      if (value.empty()) return bad("needs a scene name");
      o.sceneName = value;
      // A run has its scene by name or by index, so each of the two branches clears the other's
      // field and the last one in the file wins.
      o.sceneIndex.reset();
    } else if (name == "scene-index") {
      int n = 0;
      if (!readWhole(value, n) || n < 0) return bad("needs a build index");
      o.sceneIndex = n;
      o.sceneName.reset();
    } else if (name == "frame-dt") {
      double dt = 0;
      if (!readWhole(value, dt) || !std::isfinite(dt) || dt <= 0)
        return bad("needs a number of seconds above 0");
      o.frameDt = dt;
    } else if (name == "seed") {
      uint64_t n = 0;
      if (!readWhole(value, n)) return bad("needs a whole number");
      o.seed = n;
    } else if (name == "platform") {
      auto p = runtimePlatformFromName(value);
      if (!p) return bad("is desktop, android or iphone");
      o.platform = p;
    } else if (name == "setting") {
      size_t eq = value.find('=');
      if (eq == std::string::npos || eq == 0) return bad("needs KEY=VALUE");
      // Which host runs, and what it runs, is never taken from a file.
      if (value.starts_with("host.")) return bad("host settings are not taken from a replay");
      o.settings.push_back(value);
    } else if (name == "host") {
      if (value != "none" && value != "yes") return bad("is none or yes");
      o.noHost = value == "none";
    } else {
      return bad("is unknown to this build");
    }
  }
  // The recorded host answers are in the file: no host process or Java host
  // runs, whatever the settings files ask for.
  if (!o.noHost) {
    o.settings.push_back("host.backend=");
    o.settings.push_back("host.command=");
  }
  o.script.reset();

  if (!o.dataDir) {
    // mkdtemp writes the real name over the six X's, so it needs the string's own buffer, and tmpl
    // holds the folder's path afterwards.
    std::string tmpl = (fs::temp_directory_path() / "twinform-replay-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
      err = where + "no temporary data folder can be made: give --data-dir";
      return nullptr;
    }
    r->madeDataDir_ = fs::path(tmpl);
    o.dataDir = r->madeDataDir_;
  }
  // A failure here destroys r, and its destructor removes the temporary folder made just above.
  if (!r->parseCommands(err)) {
    err = where + err;
    return nullptr;
  }
  return r;
}

bool SimReplay::parseCommands(std::string& err) {
  auto shapeOf = [this](std::string_view name) -> const CommandShape* {
    auto it = runner_.commands_.find(name);
    return it == runner_.commands_.end() ? nullptr : &it->second.shape;
  };
  for (const ReplayFrame& f : file_->frames) {
    for (const ReplayEvent& e : f.events) {
      if (e.kind != ReplayEvent::Kind::Command) continue;
      std::vector<Command> one;
      std::string why;
      auto bad = [&](const std::string& text) {
        err = "line " + std::to_string(e.line) + ": " + text;
        return false;
      };
      if (!parseScript(e.text, shapeOf, one, why))
        return bad("cmd " + shortPart(e.text) + ": " + shortPart(why));
      if (one.size() != 1) return bad("cmd takes one command");
      Command& c = one.front();
      if (!isInput(c.name)) return bad(c.name + " is no input to the game");
      const auto& entry = runner_.commands_.find(c.name)->second;
      if (entry.check) {
        std::string wrong = entry.check(c);
        if (!wrong.empty()) return bad(shortPart(c.source) + ": " + wrong);
      }
      c.line = e.line;
      commands_.push_back(std::move(c));
    }
  }
  return true;
}

bool SimReplay::start(std::string& err) {
  Engine& engine = runner_.engine();
  const fs::path& data = engine.platform().persistentDataPath();
  // These strings go into every stateHash call, so they are set before the first frame.
  places_ = {engine.platform().appDataPath().string()};
  if (runner_.contentServer_) places_.push_back(runner_.contentServer_->baseUrl());
  if (file_) {
    file_->start.applyStore(engine);
    // Another build or differing data files only cause a log line; whether the replay holds is
    // decided by the hashes.
    if (file_->build != buildId())
      Log::info("replay: recorded by build " + file_->build + ", this is build " +
                std::string(buildId()) + "; each frame's state is compared");
    std::string differ = file_->start.dataFilesDiffer(data);
    if (!differ.empty())
      Log::warning("replay: " + differ + "; the game may take another course (--data-dir)");
    // The hook captures this, so the object must outlive the runner's last call of it.
    runner_.frameInput_ = [this] { input(); };
    const double hold = engine.settings().getNumberIn("replay.holdSeconds", 60, 0.01, 86400);
    timeline_ = std::make_unique<ReplayTimeline>(
        *file_, std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(hold)));
    ReplayTimeline::setActive(timeline_.get());
    return true;
  }

  const Options& o = runner_.options();
  ReplayStart start;
  if (o.sceneName) {
    start.options.emplace_back("scene", *o.sceneName);
  } else {
    // With no scene chosen, index 0 is recorded, so the file always names its scene.
    start.options.emplace_back("scene-index", std::to_string(o.sceneIndex.value_or(0)));
  }
  start.options.emplace_back("frame-dt", numberText(o.frameDt));
  if (o.seed) start.options.emplace_back("seed", std::to_string(*o.seed));
  // Taken from the engine, not from the option, so it is recorded even when --platform was not
  // given.
  start.options.emplace_back("platform", runtimePlatformName(engine.platform().platform()));
  start.options.emplace_back("host", o.noHost ? "none" : "yes");
  // The settings that differ from the shipped ones, layered as the run
  // layered them (before the content server points addresses at itself).
  AppSettings shipped, mine;
  // For example, a key shipped as 1 and overridden to 2 is recorded as KEY=2; one overridden to 1
  // again equals the shipped value and is left out.
  shipped.loadFile(AppSettings::shippedFile());
  mine.loadFile(AppSettings::shippedFile());
  mine.loadFile(engine.platform().appDataPath() / "settings.json");
  for (const std::string& kv : o.settings) mine.applyOverride(kv);
  for (const auto& [key, value] : mine.values()) {
    // forReplay refuses host settings, so writing one would make a recording that can't be played.
    if (key.starts_with("host.")) continue;
    if (!shipped.has(key) || shipped.get(key) != value)
      start.options.emplace_back("setting", key + "=" + value);
  }
  // Store and data files are captured before open, which is handed the finished start.
  start.takeStore(engine);
  start.takeDataFiles(data);
  if (!recorder_->open(path_, start, err)) {
    err = "--record: " + err;
    return false;
  }
  ReplayRecorder::setActive(recorder_.get());
  return true;
}

// For replays only, since file_ is not set when recording. Frames count from 0, so a file with 100
// frames is due up to frame 99.
bool SimReplay::frameDue(uint64_t frame) const {
  return frame < file_->frames.size();
}

// The index is not tested; ask frameDue first.
void SimReplay::frameTimes(uint64_t frame, double& now, double& dt) const {
  now = file_->frames[frame].now;
  dt = file_->frames[frame].dt;
}

void SimReplay::beforeFrame(uint64_t frame, double now, double dt) {
  frame_ = frame;
  if (recorder_) recorder_->beginFrame(frame, now, dt);
  if (timeline_) timeline_->setFrame(frame);
}

// Plays the current frame's events in recorded order. nextCommand_ runs on across frames: if frame
// 0 has two commands and frame 3 has one, frame 3 executes commands_[2]. So this must run once for
// each frame, with none skipped.
void SimReplay::input() {
  for (const ReplayEvent& e : file_->frames[frame_].events) {
    if (runner_.failed_) return;
    if (e.kind == ReplayEvent::Kind::Command) {
      if (!runner_.execute(commands_[nextCommand_++])) return;
    } else {
      applyReplayEvent(runner_.engine(), e);
    }
  }
}

bool SimReplay::afterFrame(uint64_t frame) {
  uint64_t hash = stateHash(runner_.engine(), places_);
  if (recorder_) {
    recorder_->endFrame(hash);
    return true;
  }
  // Tested before the hash, so that the timeline's own reason is reported and not a mismatch.
  if (timeline_ && timeline_->failed()) {
    checkFailed_ = true;
    return runner_.fail("replay " + path_.string() + " cannot go on: " + timeline_->failure());
  }
  uint64_t recorded = file_->frames[frame].check;
  if (hash == recorded) return true;
  checkFailed_ = true;
  return runner_.fail("replay " + path_.string() + " " +
                      replayMismatch(*file_, frame, recorded, hash));
}

// Records the command's source text, and does nothing in a replay.
void SimReplay::noteCommand(const Command& c) {
  if (recorder_ && isInput(c.name)) recorder_->command(c.source);
}

bool SimReplay::finish(uint64_t frames) {
  uint64_t hash = stateHash(runner_.engine(), places_);
  // A recording is finished with its final hash even if the run has failed; a replay that failed
  // stops below without printing a state.
  if (recorder_) {
    runner_.print("state", ordered_json{{"hash", stateHashText(hash)}, {"frames", frames}});
    std::string err;
    if (!recorder_->finish(hash, err))
      return runner_.fail("--record " + path_.string() + ": " + err);
    return true;
  }
  if (runner_.failed_ || checkFailed_) return false;
  runner_.print("state", ordered_json{{"hash", stateHashText(hash)}, {"frames", frames}});
  // frames is a count, so after 120 frames the message names frame 119. With 0 frames the unsigned
  // subtraction would wrap, hence the test.
  if (hash != file_->endHash)
    return runner_.fail("replay " + path_.string() + " " +
                        replayMismatch(*file_, frames ? frames - 1 : 0, file_->endHash, hash));
  return true;
}

}  // namespace tw::sim
