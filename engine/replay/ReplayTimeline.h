#pragma once
// A replay's frame-by-frame news of background work, taken from its file
// by the systems that take in a worker's news, through WorkScript
// (engine/core/WorkNews.h), main thread.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/WorkNews.h"

namespace tw {

class ReplayFile;

class ReplayTimeline final : public WorkScript {
 public:
  // `hold`: the longest a frame waits for work to get as far as recorded.
  ReplayTimeline(const ReplayFile& file, std::chrono::steady_clock::duration hold);
  ~ReplayTimeline();
  ReplayTimeline(const ReplayTimeline&) = delete;
  ReplayTimeline& operator=(const ReplayTimeline&) = delete;

  // The frame about to run.
  void setFrame(uint64_t frame) { frame_ = frame; }
  uint64_t frame() const override { return frame_; }
  std::chrono::steady_clock::duration hold() const override { return hold_; }
  void started(WorkKind kind, uint32_t id, std::string_view what) override;
  const WorkNews* due(WorkKind kind, uint32_t id) const override;
  void fail(std::string why) override;
  const std::string& failure() const { return failure_; }
  bool failed() const { return !failure_.empty(); }

  // While set, it is also the active WorkScript.
  static ReplayTimeline* active();
  static void setActive(ReplayTimeline* timeline);

 private:
  const ReplayFile& file_;
  std::chrono::steady_clock::duration hold_;
  uint64_t frame_ = 0;
  std::string failure_;
};

}  // namespace tw
