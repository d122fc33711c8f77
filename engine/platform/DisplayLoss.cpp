#include "engine/platform/DisplayLoss.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

#if defined(TWINFORM_HAVE_X11)
#include <X11/Xlib.h>
#endif

namespace tw {

#if defined(TWINFORM_HAVE_X11)
namespace {

DisplayLostFn gOnLost;
XIOErrorHandler gPrevious = nullptr;
bool gWatching = false;
std::atomic<bool> gEnding{false};

// Xlib ends the process when this returns, so it never does.
int onBrokenConnection(Display* display) {
  if (!gOnLost) {
    if (gPrevious) gPrevious(display);
    _exit(1);
  }
  // The end itself found the display again: it cannot finish.
  if (gEnding.exchange(true)) _exit(1);
  const int code = gOnLost();
  std::fflush(nullptr);
  _exit(code);
}

}  // namespace

void watchDisplayLoss(DisplayLostFn onLost) {
  if (onLost) {
    gOnLost = std::move(onLost);
    if (!gWatching) gPrevious = XSetIOErrorHandler(onBrokenConnection);
    gWatching = true;
  } else if (gWatching) {
    XSetIOErrorHandler(gPrevious);
    gWatching = false;
    gOnLost = nullptr;
  }
}

#else

void watchDisplayLoss(DisplayLostFn) {}

#endif

}  // namespace tw
