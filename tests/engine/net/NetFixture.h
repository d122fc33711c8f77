#pragma once
// An engine stepped the way the headless runner steps it: before each frame,
// wait until every background task (request, bundle load) has moved on.
#include <chrono>
#include <functional>

#include "engine/core/BackgroundWork.h"
#include "engine/platform/Platform.h"
#include "support/EngineFixture.h"

namespace tw::test {

class NetFixture : public EngineFixture {
 protected:
  NetFixture() { engine_->platform().setNetworkOverride(true); }

  // Frames until `done` holds; false when it still does not after `limit`
  // of real time (a hung transfer fails the test instead of hanging it).
  // Frames do not wait for a transfer held offline, so a count of frames
  // would say nothing about how long the worker had.
  bool pumpUntil(const std::function<bool()>& done,
                 std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      BackgroundWork::instance().waitForSteps(std::chrono::steady_clock::now() +
                                              std::chrono::milliseconds(200));
      frames(1);
    }
    return done();
  }
};

}  // namespace tw::test
