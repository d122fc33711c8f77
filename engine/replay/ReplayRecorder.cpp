#include "engine/replay/ReplayRecorder.h"

#include <cerrno>
#include <cstring>

#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "engine/replay/BuildId.h"

namespace tw {

namespace fs = std::filesystem;

namespace {
ReplayRecorder* gActive = nullptr;
// "end FRAMES HASH\n" at its longest, with room to spare.
constexpr uint64_t kEndLineBytes = 64;
}  // namespace

ReplayRecorder* ReplayRecorder::active() {
  return gActive;
}
void ReplayRecorder::setActive(ReplayRecorder* recorder) {
  gActive = recorder;
  InputRecord::setActive(recorder);
  WorkRecord::setActive(recorder);
}

ReplayRecorder::~ReplayRecorder() {
  if (gActive == this) setActive(nullptr);
}

bool ReplayRecorder::open(const fs::path& file, const ReplayStart& start, std::string& err) {
  if (!out_.open(file)) {
    err = "cannot write the recording " + file.string() + ": " + std::strerror(errno);
    return false;
  }
  path_ = file;
  frames_ = 0;
  screenWidth_ = screenHeight_ = 0;
  screenDpi_ = 0;
  stopped_ = false;
  frameEvents_ = events_ = 0;
  out_.put("twinform-replay ");
  out_.putNumber(kReplayVersion);
  out_.put("\nbuild ");
  out_.putWord(buildId());
  out_.putChar('\n');
  uint64_t longest = 0;
  auto line = [&](uint64_t at) { longest = std::max(longest, out_.written() - at - 1); };
  for (const auto& [name, value] : start.options) {
    const uint64_t at = out_.written();
    out_.put("option ");
    out_.putWord(name);
    out_.putChar(' ');
    out_.putText(value);
    out_.putChar('\n');
    line(at);
  }
  for (const StoredValue& v : start.store) {
    const uint64_t at = out_.written();
    out_.put(v.type == StoredValue::Type::Int     ? "store int "
             : v.type == StoredValue::Type::Float ? "store float "
                                                  : "store text ");
    out_.putWord(v.key);
    out_.putChar(' ');
    if (v.type == StoredValue::Type::Int) out_.putNumber(v.i);
    if (v.type == StoredValue::Type::Float) out_.putNumber(v.f);
    if (v.type == StoredValue::Type::Text) out_.putText(v.s);
    out_.putChar('\n');
    line(at);
  }
  for (const auto& [name, size] : start.dataFiles) {
    const uint64_t at = out_.written();
    out_.put("datafile ");
    out_.putNumber(size);
    out_.putChar(' ');
    out_.putText(name);
    out_.putChar('\n');
    line(at);
  }
  if (longest > kReplayMaxLineBytes || out_.written() + kEndLineBytes > maxBytes_) {
    out_.close();
    err = "cannot record into " + file.string() + ": its start (a setting or a stored value) " +
          "is longer than a recording may hold";
    return false;
  }
  if (!out_.flush()) {
    err = "cannot write the recording " + file.string() + ": " + std::strerror(out_.error());
    out_.close();
    return false;
  }
  return true;
}

void ReplayRecorder::stop(const std::string& why) {
  stopped_ = true;
  // The file ends after the last whole frame, as a recording of that many.
  bool whole = frames_ > 0 && out_.cutBackTo(frameStart_);
  if (whole) {
    out_.put("end ");
    out_.putNumber(frames_);
    out_.putChar(' ');
    out_.putHash(lastCheck_);
    out_.putChar('\n');
  }
  whole = out_.close() && whole;
  if (gActive == this) setActive(nullptr);
  Log::warning("--record " + path_.string() + ": " + why + "; " +
               (whole ? "the recording ends after frame " + std::to_string(frames_ - 1) +
                            " and replays to there"
                      : std::string("the recording is incomplete")) +
               "; the run goes on");
}

void ReplayRecorder::endEvent(uint64_t at) {
  if (out_.written() - at - 1 > kReplayMaxLineBytes)
    return stop("a line of frame " + std::to_string(frames_) + " is longer than the " +
                std::to_string(kReplayMaxLineBytes) + " bytes a recording's line may have");
  if (++frameEvents_ > kReplayMaxFrameEvents)
    return stop("frame " + std::to_string(frames_) + " has more than the " +
                std::to_string(kReplayMaxFrameEvents) + " events a recording's frame may have");
  if (++events_ > kReplayMaxEvents)
    return stop("it has reached the " + std::to_string(kReplayMaxEvents) +
                " events a recording may have");
}

void ReplayRecorder::beginFrame(uint64_t frame, double now, double dt) {
  if (!recording()) return;
  frameStart_ = out_.written();
  frameEvents_ = 0;
  out_.put("frame ");
  out_.putNumber(frame);
  out_.putChar(' ');
  out_.putNumber(now);
  out_.putChar(' ');
  out_.putNumber(dt);
  out_.putChar('\n');
  noteScreen();
}

void ReplayRecorder::noteScreen() {
  const int w = Screen::width(), h = Screen::height();
  const float dpi = Screen::dpi();
  if (w == screenWidth_ && h == screenHeight_ && dpi == screenDpi_) return;
  screenWidth_ = w;
  screenHeight_ = h;
  screenDpi_ = dpi;
  const uint64_t at = out_.written();
  out_.put("screen ");
  out_.putNumber(w);
  out_.putChar(' ');
  out_.putNumber(h);
  out_.putChar(' ');
  out_.putNumber(dpi);
  out_.putChar('\n');
  endEvent(at);
}

void ReplayRecorder::command(std::string_view line) {
  if (!recording()) return;
  const uint64_t at = out_.written();
  out_.put("cmd ");
  out_.putText(line);
  out_.putChar('\n');
  endEvent(at);
}

void ReplayRecorder::press(InputLayerKind layer, std::string_view name) {
  if (!recording()) return;
  const uint64_t at = out_.written();
  out_.put("press ");
  putLayer(layer);
  out_.putWord(name);
  out_.putChar('\n');
  endEvent(at);
}

void ReplayRecorder::release(InputLayerKind layer, std::string_view name) {
  if (!recording()) return;
  const uint64_t at = out_.written();
  out_.put("release ");
  putLayer(layer);
  out_.putWord(name);
  out_.putChar('\n');
  endEvent(at);
}

void ReplayRecorder::axis(InputLayerKind layer, std::string_view name, float value) {
  if (!recording()) return;
  const uint64_t at = out_.written();
  out_.put("axis ");
  putLayer(layer);
  out_.putWord(name);
  out_.putChar(' ');
  out_.putNumber(value);
  out_.putChar('\n');
  endEvent(at);
}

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
  if (!recording()) return;
  const uint64_t at = out_.written();
  out_.put("pointer cancel\n");
  endEvent(at);
}

void ReplayRecorder::hostCall(std::string_view object, std::string_view operation,
                              std::string_view text) {
  if (!recording()) return;
  const uint64_t at = out_.written();
  out_.put("host ");
  out_.putWord(object);
  out_.putChar(' ');
  out_.putWord(operation);
  out_.putChar(' ');
  out_.putText(text);
  out_.putChar('\n');
  endEvent(at);
}

void ReplayRecorder::adCompleted() {
  if (!recording()) return;
  const uint64_t at = out_.written();
  out_.put("ad complete\n");
  endEvent(at);
}

void ReplayRecorder::workStarted(WorkKind kind, uint32_t id, std::string_view what) {
  if (!recording()) return;
  const uint64_t at = out_.written();
  out_.put(kind == WorkKind::Web ? "web " : "load ");
  out_.putNumber(static_cast<uint64_t>(id));
  out_.put(" start ");
  out_.putText(what);
  out_.putChar('\n');
  endEvent(at);
}

void ReplayRecorder::webSeen(uint32_t id, bool done, bool paused, uint64_t received,
                             int64_t expected, long status, std::string_view error) {
  if (!recording()) return;
  const uint64_t at = out_.written();
  out_.put("web ");
  out_.putNumber(static_cast<uint64_t>(id));
  out_.put(done ? " done " : paused ? " paused " : " run ");
  out_.putNumber(received);
  out_.putChar(' ');
  if (expected < 0) {
    out_.put("-1");
  } else {
    out_.putNumber(static_cast<uint64_t>(expected));
  }
  out_.putChar(' ');
  out_.putNumber(static_cast<int>(status));
  if (done) {
    out_.putChar(' ');
    out_.putText(error);
  }
  out_.putChar('\n');
  endEvent(at);
}

void ReplayRecorder::loadSeen(uint32_t id, bool done, int steps, std::string_view error) {
  if (!recording()) return;
  const uint64_t at = out_.written();
  out_.put("load ");
  out_.putNumber(static_cast<uint64_t>(id));
  out_.put(done ? " done " : " run ");
  out_.putNumber(steps);
  if (done) {
    out_.putChar(' ');
    out_.putText(error);
  }
  out_.putChar('\n');
  endEvent(at);
}

void ReplayRecorder::endFrame(uint64_t hash) {
  if (!recording()) return;
  // A window resized during the frame: the replay takes the size in it.
  noteScreen();
  if (!recording()) return;
  out_.put("check ");
  out_.putHash(hash);
  out_.putChar('\n');
  if (out_.written() + kEndLineBytes > maxBytes_)
    return stop("it has reached the " +
                (maxBytes_ >= (1u << 20) ? std::to_string(maxBytes_ >> 20) + " MiB"
                                         : std::to_string(maxBytes_) + " bytes") +
                " a recording may have");
  // Each frame goes out whole, so that a write that fails (a full disk, a
  // file-size limit) is found at a frame's end, with every frame before it
  // in the file.
  if (!out_.flush())
    return stop(std::string("it cannot be written (") + std::strerror(out_.error()) + ")");
  ++frames_;
  lastCheck_ = hash;
}

bool ReplayRecorder::finish(uint64_t hash, std::string& err) {
  if (stopped_) return true;  // ended already, and said so
  if (!out_.isOpen()) {
    err = "no recording is open";
    return false;
  }
  out_.put("end ");
  out_.putNumber(frames_);
  out_.putChar(' ');
  out_.putHash(hash);
  out_.putChar('\n');
  const bool whole = out_.close();
  if (gActive == this) setActive(nullptr);
  if (!whole) {
    err = "the recording could not be written whole (is the disk full?)";
    return false;
  }
  return true;
}

void ReplayRecorder::putPointer(const char* what, int id, Vec2 at) {
  if (!recording()) return;
  const uint64_t lineStart = out_.written();
  out_.put("pointer ");
  out_.put(what);
  out_.putChar(' ');
  out_.putNumber(id);
  out_.putChar(' ');
  out_.putNumber(at.x);
  out_.putChar(' ');
  out_.putNumber(at.y);
  out_.putChar('\n');
  endEvent(lineStart);
}

void ReplayRecorder::putLayer(InputLayerKind layer) {
  out_.put(layer == InputLayerKind::Touch ? "touch " : "virtual ");
}

}  // namespace tw
