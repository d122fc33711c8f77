#pragma once
// Record and replay: every input that reaches the game, with its frame, in a
// readable line file, so that a run (a bug report) can be played again and
// give the same game.
//
// A file is a header, then one block per frame, then an end line:
//
//   twinform-replay 3                 format version
//   build 8c01fcb1a2b3                the build that recorded it
//   option frame-dt 0.02              how the app was started (NAME VALUE)
//   store int QEN_score 1500          the stored values at start
//   datafile 1048576 Qenmara.bundle   files in the data folder at start
//   frame 0 0 0.02                    frame N, its unscaled clock, its frame time
//   cmd click Canvas/PlayButton       a runner command (apps/sim)
//   press touch FireBullets           release LAYER NAME, axis LAYER NAME VALUE
//   pointer down 0 120 340            pointer move|up ID X Y (screen pixels), pointer cancel
//   screen 640 360 96                 the screen's size in pixels and its dots an inch from
//                                     here on (a window's; written in frame 0 and at each change)
//   host AndroidReceiver CustomReward Coinm50
//   ad complete                       a rewarded video watched to the end
//   web 0 start Zyrvane.bundle        download 0 began (its address's last part)
//   web 0 run 65536 1733468 200       what the game saw of it from this frame on:
//                                     bytes received, expected (-1: unknown), HTTP status
//   web 0 paused 65536 1733468 200    (held while the network is unreachable)
//   web 0 done 1733468 1733468 200 ERROR   finished; the error text, none on success
//   load 0 start Zyrvane.bundle       bundle read 0 began (the file's name)
//   load 0 run 2                      steps the game saw of it
//   load 0 done 4 ERROR               finished; the error text, none on success
//   check 3f0c9a1b2c3d4e5f            the state hash after the frame
//   end 1200 3f0c9a1b2c3d4e5f         frames run, the state hash at the end
//
// Words are escaped (\\ \s \t \n \r, \- for an empty word); a last text
// (a command, a host text, an option's value) escapes \\ \n \r only.
//
// Recording is fed by whoever delivers input: the headless runner, and the
// windowed app from its event path (see ReplayRecorder). Host calls and ad
// completions that arrive from other threads are recorded by the host layer
// and the ad service themselves while a recorder is active (InputRecord).
//
// Downloads and bundle reads finish on worker threads after a number of
// frames that depends on the machine and the network. The systems that run
// them report what the game saw of each, frame by frame, through
// engine/core/WorkNews.h: the recorder writes it ("web", "load"), and on
// replay each change is shown in its recorded frame (see ReplayTimeline):
// the work itself runs again (the content is not in the file), its news is
// held back until its frame, and a frame waits for work that is slower than
// it was.
//
// The module, one idea a file: StateHash (the "check" lines), ReplayStart
// (the header's start), ReplayWriter and ReplayFile (the lines written and
// read back), ReplayRecorder (a run written down), ReplayTimeline (the
// background work's news on replay), ReplayPlayback (the events applied).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/InputRecord.h"
#include "engine/core/WorkNews.h"
#include "engine/math/Vector.h"

namespace tw {

inline constexpr int kReplayVersion = 3;

// What a recording may hold: the recorder stops cleanly (an end line after
// the last whole frame) before it would write past any of these, and the
// reader refuses a file that goes past one, so every file the recorder
// writes is one the reader takes.
inline constexpr uint64_t kReplayMaxFileBytes = 128ull << 20;  // hours of frames
inline constexpr size_t kReplayMaxLineBytes = 64 * 1024;       // a command, a host text
// Input events and news of background work in one frame, and in the file.
inline constexpr size_t kReplayMaxFrameEvents = 4096;
inline constexpr size_t kReplayMaxEvents = size_t{1} << 21;

// A part of a bad line fit to quote in a message: at most 60 bytes of it,
// and its whole length when it is longer.
std::string replayQuote(std::string_view text);

struct ReplayEvent {
  enum class Kind {
    Command,
    Press,
    Release,
    Axis,
    PointerDown,
    PointerMove,
    PointerUp,
    PointersCancelled,
    Host,
    Ad,
    Screen  // position: width and height; value: dots an inch
  };
  Kind kind = Kind::Command;
  InputLayerKind layer = InputLayerKind::Touch;
  int pointer = 0;
  float value = 0;  // an axis value
  Vec2 position;    // a pointer's
  // A command's line; an input's name; a host call's object, operation, text.
  std::string text;
  std::string object;
  std::string operation;
  int line = 0;  // in the file
};

struct ReplayFrame {
  double now = 0;
  double dt = 0;
  std::vector<ReplayEvent> events;
  std::vector<WorkNews> work;
  uint64_t check = 0;
};

}  // namespace tw
