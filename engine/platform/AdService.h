#pragma once
// The ad mediation service: rewarded videos shown at a placement number, and
// a rewarded-video-completed event. Actions added twice run twice; removing
// takes one of them away. Completion is always delivered on the main thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Object.h"

namespace tw {

class AdBackend {
 public:
  virtual ~AdBackend() = default;
  // Starts showing a video; the backend calls AdService::videoCompleted()
  // (from any thread) when one was watched to the end.
  virtual void show(int placement) = 0;
};

class AdService {
 public:
  static AdService& instance();

  void showRewardedVideo(int placement);
  // An action is named by its owner and a key (such as the operation's name),
  // so that the owner can remove it again.
  void addRewardedVideoCompleted(const Object* owner, std::string key, std::function<void()> action);
  void removeRewardedVideoCompleted(const Object* owner, std::string_view key);
  size_t completedActionCount() const { return actions_.size(); }

  // A video was watched to the end: runs the event's actions on the main
  // thread (queued when called from another thread or outside a frame).
  void videoCompleted();
  // Runs the actions now; main thread only.
  void runCompleted();

  void setBackend(std::unique_ptr<AdBackend> backend) { backend_ = std::move(backend); }
  void reset();

 private:
  struct Action {
    Handle owner;
    std::string key;
    std::function<void()> fn;
  };
  std::unique_ptr<AdBackend> backend_;
  std::vector<Action> actions_;
};

// The headless runner's backend: each request is an "ad" event; the runner's
// `ad complete` completes a video.
std::unique_ptr<AdBackend> makeHeadlessAds();

}  // namespace tw
