#pragma once
// A headless engine stepped by hand at a fixed frame time.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/runtime/Engine.h"

namespace tw::test {

class EngineFixture : public ::testing::Test {
 protected:
  EngineFixture();
  ~EngineFixture() override;

  // Runs n frames of `dt` seconds of real time each.
  void frames(int n = 1);
  void setFrameDt(double dt) { dt_ = dt; }
  double frameDt() const { return dt_; }
  // Runs frames until the game clock reaches t (at most 100000 frames).
  void runUntilClock(double t);
  // Writes a content folder under a temp dir: files by relative path.
  std::string writeContent(const std::vector<std::pair<std::string, std::string>>& files);

  std::unique_ptr<Engine> engine_;
  LogCapture log_;
  uint64_t frame_ = 0;
  double dt_ = 0.02;
  std::string tempDir_;
};

// A temporary folder removed at the end of the test.
std::string makeTempDir();

}  // namespace tw::test
