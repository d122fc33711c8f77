#pragma once
// The display's connection breaking under the app (its X server killed, the
// session gone): Xlib's own handler prints a line and calls exit(1), which
// loses what the app has not written out yet. With a watch the app ends the
// run itself instead, the way it ends on a stop signal.
//
//   watchDisplayLoss([&] { return runner.endNow("the display is lost"); });
//   ... frames ...
//   watchDisplayLoss(nullptr);
#include <functional>

namespace tw {

// Called once, on the thread whose call to the display found it gone (the
// window's thread). Nothing may talk to the display any more, so the run
// cannot go back to its loop: the function ends it where it is and returns
// the exit code, with which the process ends at once (no destructors run;
// standard output is flushed).
using DisplayLostFn = std::function<int()>;

// Replaces the window system's handler of a broken connection (X11; nothing
// elsewhere). Null puts the one back that was there before.
void watchDisplayLoss(DisplayLostFn onLost);

}  // namespace tw
