#pragma once
// Work that runs off the main thread (web requests, bundle loads) and
// reports progress in steps. The headless runner waits, before each frame,
// until every piece has finished or made its next step, so that the number of
// frames an operation takes does not depend on the machine's speed; a
// transfer whose peer is slow is not waited for, since its steps come with
// the peer's pace whatever the machine.
#include <chrono>
#include <mutex>
#include <vector>

namespace tw {

class BackgroundTask {
 public:
  virtual ~BackgroundTask() = default;
  // Blocks until the task has finished or made progress since the last call,
  // or until `deadline`; true unless the deadline passed first.
  virtual bool waitForStep(std::chrono::steady_clock::time_point deadline) = 0;
  // The frame loops' wait: as waitForStep, but work whose next step is not
  // due (a transfer whose peer has sent nothing for `grace`) is merely
  // running and returns false at once instead of holding the frame.
  virtual bool waitForNews(std::chrono::steady_clock::time_point deadline,
                           std::chrono::steady_clock::duration grace) {
    (void)grace;
    return waitForStep(deadline);
  }
  virtual bool finished() const = 0;
};

class BackgroundWork {
 public:
  static BackgroundWork& instance();
  void add(BackgroundTask* t);
  void remove(BackgroundTask* t);
  // False when some task made no step before the deadline.
  bool waitForSteps(std::chrono::steady_clock::time_point deadline);
  // What a frame waits for: the steps that are due (BackgroundTask::waitForNews).
  // A peer that trickles holds no frame for longer than the grace.
  static constexpr std::chrono::milliseconds kNewsGrace{50};
  bool waitForNews(std::chrono::steady_clock::time_point deadline,
                   std::chrono::steady_clock::duration grace = kNewsGrace);

 private:
  std::mutex mutex_;
  std::vector<BackgroundTask*> tasks_;
  std::vector<BackgroundTask*> snapshot_;  // reused: waiting each frame allocates nothing
};

}  // namespace tw
