#include "engine/core/BackgroundWork.h"

#include <algorithm>

namespace tw {

BackgroundWork& BackgroundWork::instance() {
  static BackgroundWork w;
  return w;
}

void BackgroundWork::add(BackgroundTask* t) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(t);
}

void BackgroundWork::remove(BackgroundTask* t) {
  std::lock_guard lock(mutex_);
  std::erase(tasks_, t);
}

bool BackgroundWork::waitForSteps(std::chrono::steady_clock::time_point deadline) {
  {
    std::lock_guard lock(mutex_);
    snapshot_.assign(tasks_.begin(), tasks_.end());
  }
  bool ok = true;
  // Tasks are added and removed on the main thread only, so the copy stays valid.
  for (BackgroundTask* t : snapshot_)
    if (!t->finished() && !t->waitForStep(deadline)) ok = false;
  return ok;
}

bool BackgroundWork::waitForNews(std::chrono::steady_clock::time_point deadline,
                                 std::chrono::steady_clock::duration grace) {
  {
    std::lock_guard lock(mutex_);
    snapshot_.assign(tasks_.begin(), tasks_.end());
  }
  bool ok = true;
  for (BackgroundTask* t : snapshot_)
    if (!t->finished() && !t->waitForNews(deadline, grace)) ok = false;
  return ok;
}

}  // namespace tw
