#pragma once
// Picks the drawing quality that holds the frame rate on this device. It
// starts at the best level (the lowest at once on a software rasteriser),
// watches the frames that draw the scene over the first seconds of play and
// steps down one level at a time (multisampling, then the shadow map's size,
// then shadows, then the sky pass) while a second of them misses the frame
// budget. Once a few seconds of play have held the budget it settles and
// changes nothing more; it never steps back up, so the picture does not
// flicker between levels.
#include <cstdint>
#include <string_view>

#include "engine/render/RenderFrame.h"

namespace tw {

class AutoQuality {
 public:
  // The levels, best first.
  static constexpr int kLevels = 5;
  static DrawQuality level(int i);
  // "high", "medium" and "low" as the command line names them.
  static DrawQuality named(std::string_view name);

  // `renderer`: the drawing driver's name (GL_RENDERER); `frameBudget`: the
  // seconds a frame may take (1/60 at 60 frames a second).
  AutoQuality(std::string_view renderer, double frameBudget);

  static bool isSoftwareRasteriser(std::string_view renderer);

  // One shown frame: the seconds since the previous one, and whether it drew
  // a 3D view (interface-only frames say nothing about the scene's cost).
  // True when the quality changed: the caller applies quality().
  bool frame(double seconds, bool drewScene);

  const DrawQuality& quality() const { return quality_; }
  int levelIndex() const { return level_; }
  bool settled() const { return settled_; }
  // The mean frame of the last full second measured, in seconds (0 before one).
  double lastMeasured() const { return lastMean_; }

  // Frames skipped after a start or a change (programs and buffers being made).
  static constexpr int kWarmFrames = 30;
  // Seconds of scene frames in one measurement.
  static constexpr double kWindowSeconds = 1.0;
  // Measurements in a row that hold the budget before it settles.
  static constexpr int kHeldToSettle = 3;
  // A frame rate within this much of the budget holds it (timer jitter, a
  // late vsync now and then).
  static constexpr double kSlack = 1.1;

 private:
  void restart(bool warm);

  double budget_;
  int level_ = 0;
  DrawQuality quality_;
  bool settled_ = false;
  int warm_ = 0;
  double windowTime_ = 0;
  int windowFrames_ = 0;
  int held_ = 0;
  double lastMean_ = 0;
};

}  // namespace tw
