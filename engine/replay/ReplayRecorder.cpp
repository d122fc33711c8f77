#include "engine/replay/ReplayRecorder.h"

#include <cerrno>
#include <cstring>

#include "engine/replay/BuildId.h"

namespace tw {

namespace fs = std::filesystem;

namespace {
ReplayRecorder* gActive = nullptr;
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
  frames_ = 0;
  out_.put("twinform-replay ");
  out_.putNumber(kReplayVersion);
  out_.put("\nbuild ");
  out_.putWord(buildId());
  out_.putChar('\n');
  for (const auto& [name, value] : start.options) {
    out_.put("option ");
    out_.putWord(name);
    out_.putChar(' ');
    out_.putText(value);
    out_.putChar('\n');
  }
  for (const StoredValue& v : start.store) {
    out_.put(v.type == StoredValue::Type::Int     ? "store int "
             : v.type == StoredValue::Type::Float ? "store float "
                                                  : "store text ");
    out_.putWord(v.key);
    out_.putChar(' ');
    if (v.type == StoredValue::Type::Int) out_.putNumber(v.i);
    if (v.type == StoredValue::Type::Float) out_.putNumber(v.f);
    if (v.type == StoredValue::Type::Text) out_.putText(v.s);
    out_.putChar('\n');
  }
  for (const auto& [name, size] : start.dataFiles) {
    out_.put("datafile ");
    out_.putNumber(size);
    out_.putChar(' ');
    out_.putText(name);
    out_.putChar('\n');
  }
  return true;
}

void ReplayRecorder::beginFrame(uint64_t frame, double now, double dt) {
  if (!out_.isOpen()) return;
  out_.put("frame ");
  out_.putNumber(frame);
  out_.putChar(' ');
  out_.putNumber(now);
  out_.putChar(' ');
  out_.putNumber(dt);
  out_.putChar('\n');
}

void ReplayRecorder::command(std::string_view line) {
  if (!out_.isOpen()) return;
  out_.put("cmd ");
  out_.putText(line);
  out_.putChar('\n');
}

void ReplayRecorder::press(InputLayerKind layer, std::string_view name) {
  if (!out_.isOpen()) return;
  out_.put("press ");
  putLayer(layer);
  out_.putWord(name);
  out_.putChar('\n');
}

void ReplayRecorder::release(InputLayerKind layer, std::string_view name) {
  if (!out_.isOpen()) return;
  out_.put("release ");
  putLayer(layer);
  out_.putWord(name);
  out_.putChar('\n');
}

void ReplayRecorder::axis(InputLayerKind layer, std::string_view name, float value) {
  if (!out_.isOpen()) return;
  out_.put("axis ");
  putLayer(layer);
  out_.putWord(name);
  out_.putChar(' ');
  out_.putNumber(value);
  out_.putChar('\n');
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
  if (!out_.isOpen()) return;
  out_.put("pointer cancel\n");
}

void ReplayRecorder::hostCall(std::string_view object, std::string_view operation,
                              std::string_view text) {
  if (!out_.isOpen()) return;
  out_.put("host ");
  out_.putWord(object);
  out_.putChar(' ');
  out_.putWord(operation);
  out_.putChar(' ');
  out_.putText(text);
  out_.putChar('\n');
}

void ReplayRecorder::adCompleted() {
  if (!out_.isOpen()) return;
  out_.put("ad complete\n");
}

void ReplayRecorder::workStarted(WorkKind kind, uint32_t id, std::string_view what) {
  if (!out_.isOpen()) return;
  out_.put(kind == WorkKind::Web ? "web " : "load ");
  out_.putNumber(static_cast<uint64_t>(id));
  out_.put(" start ");
  out_.putText(what);
  out_.putChar('\n');
}

void ReplayRecorder::webSeen(uint32_t id, bool done, bool paused, uint64_t received,
                             int64_t expected, long status, std::string_view error) {
  if (!out_.isOpen()) return;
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
}

void ReplayRecorder::loadSeen(uint32_t id, bool done, int steps, std::string_view error) {
  if (!out_.isOpen()) return;
  out_.put("load ");
  out_.putNumber(static_cast<uint64_t>(id));
  out_.put(done ? " done " : " run ");
  out_.putNumber(steps);
  if (done) {
    out_.putChar(' ');
    out_.putText(error);
  }
  out_.putChar('\n');
}

void ReplayRecorder::endFrame(uint64_t hash) {
  if (!out_.isOpen()) return;
  out_.put("check ");
  out_.putHash(hash);
  out_.putChar('\n');
  ++frames_;
}

bool ReplayRecorder::finish(uint64_t hash, std::string& err) {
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
  if (!out_.isOpen()) return;
  out_.put("pointer ");
  out_.put(what);
  out_.putChar(' ');
  out_.putNumber(id);
  out_.putChar(' ');
  out_.putNumber(at.x);
  out_.putChar(' ');
  out_.putNumber(at.y);
  out_.putChar('\n');
}

void ReplayRecorder::putLayer(InputLayerKind layer) {
  out_.put(layer == InputLayerKind::Touch ? "touch " : "virtual ");
}

}  // namespace tw
