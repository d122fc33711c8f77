#pragma once
// Writes a recording (ReplayFormat.h). A frame's recording allocates
// nothing (ReplayWriter).
//
// The headless runner (and the windowed app, whose frames run through
// sim::Runner::frame) opens it for --record, makes it the active one, writes
// each frame's clock and check and the runner's commands. Whoever feeds
// device input adds one call beside each event it feeds, in the frame's
// input phase, through InputRecord (engine/core/InputRecord.h):
//   if (InputRecord* rec = InputRecord::active()) rec->pointerDown(id, at);
// Host calls and ad completions posted by their backends record themselves;
// background work reports to it through WorkRecord (engine/core/WorkNews.h).
// Used on its own:
//   rec.open(file, start, err);  ReplayRecorder::setActive(&rec);
//   each frame: rec.beginFrame(n, now, dt); engine.runFrame(now, dt, input);
//               rec.endFrame(stateHash(engine));
//   at the end: rec.finish(stateHash(engine), err);
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/core/InputRecord.h"
#include "engine/core/WorkNews.h"
#include "engine/replay/ReplayFormat.h"
#include "engine/replay/ReplayStart.h"
#include "engine/replay/ReplayWriter.h"

namespace tw {

class ReplayRecorder final : public InputRecord, public WorkRecord {
 public:
  ReplayRecorder() = default;
  ~ReplayRecorder();
  ReplayRecorder(const ReplayRecorder&) = delete;
  ReplayRecorder& operator=(const ReplayRecorder&) = delete;

  // Creates (or empties) the file and writes the header; false with the
  // reason when the file cannot be written.
  bool open(const std::filesystem::path& file, const ReplayStart& start, std::string& err);
  bool isOpen() const { return out_.isOpen(); }
  // A recording stops where it would go past what a recording may hold
  // (ReplayFormat.h: its size, a line, a frame's events) or where a write
  // fails: the file ends after the last whole frame, with one warning line,
  // and the run goes on unrecorded.
  bool stopped() const { return stopped_; }
  // Below kReplayMaxFileBytes, for tests.
  void setMaxFileBytes(uint64_t bytes) { maxBytes_ = std::min(bytes, kReplayMaxFileBytes); }

  void beginFrame(uint64_t frame, double now, double dt);
  void command(std::string_view line);
  void press(InputLayerKind layer, std::string_view name) override;
  void release(InputLayerKind layer, std::string_view name) override;
  void axis(InputLayerKind layer, std::string_view name, float value) override;
  void pointerDown(int id, Vec2 at) override;
  void pointerMove(int id, Vec2 at) override;
  void pointerUp(int id, Vec2 at) override;
  void pointersCancelled() override;
  void hostCall(std::string_view object, std::string_view operation,
                std::string_view text) override;
  void adCompleted() override;
  void workStarted(WorkKind kind, uint32_t id, std::string_view what) override;
  void webSeen(uint32_t id, bool done, bool paused, uint64_t received, int64_t expected,
               long status, std::string_view error) override;
  void loadSeen(uint32_t id, bool done, int steps, std::string_view error) override;
  void endFrame(uint64_t hash);
  // Writes the end line, flushes and closes; false with the reason when any
  // write failed (the file is then incomplete). True after a stop.
  bool finish(uint64_t hash, std::string& err);

  // While set, it is also the active InputRecord and WorkRecord: input that
  // arrives outside the feeder's own calls and background work's news are
  // recorded on it; main thread.
  static ReplayRecorder* active();
  static void setActive(ReplayRecorder* recorder);

 private:
  void putLayer(InputLayerKind layer);
  void putPointer(const char* what, int id, Vec2 at);

  bool recording() const { return !stopped_ && out_.isOpen(); }
  void endEvent(uint64_t lineStart);
  // The screen's size when it differs from the one last written.
  void noteScreen();
  void stop(const std::string& why);

  ReplayWriter out_;
  std::filesystem::path path_;
  uint64_t maxBytes_ = kReplayMaxFileBytes;
  uint64_t frames_ = 0;  // whole frames written
  uint64_t lastCheck_ = 0;
  uint64_t frameStart_ = 0;
  size_t frameEvents_ = 0, events_ = 0;
  bool stopped_ = false;
  int screenWidth_ = 0, screenHeight_ = 0;
  float screenDpi_ = 0;
};

}  // namespace tw
