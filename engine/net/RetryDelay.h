#pragma once
// The growing wait between attempts at a transfer that failed in a way that
// may pass (WebRequest::retryable()): 2 s, then twice as long each time, at
// most a minute, so a server that is back soon is found soon and one that
// stays away is not hammered.
#include <algorithm>

namespace tw {

class RetryDelay {
 public:
  static constexpr double kFirstSeconds = 2;
  static constexpr double kLongestSeconds = 60;

  // The wait before the next attempt.
  double next() {
    const double d = next_;
    next_ = std::min(next_ * 2, kLongestSeconds);
    return d;
  }
  // After a success: the next failure waits the shortest again.
  void reset() { next_ = kFirstSeconds; }

 private:
  double next_ = kFirstSeconds;
};

}  // namespace tw
