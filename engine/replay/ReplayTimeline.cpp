#include "engine/replay/ReplayTimeline.h"

#include "engine/replay/ReplayFile.h"

namespace tw {

namespace {
ReplayTimeline* gTimeline = nullptr;
}

ReplayTimeline::ReplayTimeline(const ReplayFile& file, std::chrono::steady_clock::duration hold)
    : file_(file), hold_(hold) {}

ReplayTimeline::~ReplayTimeline() {
  if (gTimeline == this) setActive(nullptr);
}

ReplayTimeline* ReplayTimeline::active() {
  return gTimeline;
}

void ReplayTimeline::setActive(ReplayTimeline* timeline) {
  gTimeline = timeline;
  WorkScript::setActive(timeline);
}

void ReplayTimeline::started(WorkKind kind, uint32_t id, std::string_view what) {
  const auto& begun = kind == WorkKind::Web ? file_.webStarts : file_.loadStarts;
  const std::string name = workName(kind, id, what);
  if (id >= begun.size()) {
    fail(name + " began in frame " + std::to_string(frame_) +
         ", which the recording never began: the game took another course");
  } else if (begun[id].second != what) {
    fail(name + " began in frame " + std::to_string(frame_) + " where the recording's was " +
         workName(kind, id, begun[id].second) + " (frame " + std::to_string(begun[id].first) +
         "): the game took another course");
  }
}

const WorkNews* ReplayTimeline::due(WorkKind kind, uint32_t id) const {
  if (frame_ >= file_.frames.size()) return nullptr;
  for (const WorkNews& w : file_.frames[frame_].work)
    if (w.kind == kind && w.id == id && w.phase != WorkNews::Phase::Start) return &w;
  return nullptr;
}

void ReplayTimeline::fail(std::string why) {
  if (failure_.empty()) failure_ = std::move(why);
}

}  // namespace tw
