// twinform: the game in a window (see apps/twinform/App.h).
#include <string>
#include <vector>

#include "apps/twinform/App.h"
#include "engine/core/Log.h"
#include "engine/platform/StopSignals.h"
#include "engine/platform/Window.h"

int main(int argc, char** argv) {
  tw::prepareWindowSystem();
  // Log lines are part of the output as JSON, as in twinform-sim.
  tw::Log::setStderr(false);
  // SIGTERM, SIGINT and SIGHUP end the run after the frame, store flushed.
  tw::StopSignals::install();
  std::vector<std::string> args(argv + 1, argv + argc);
  tw::app::App app;
  return app.run(std::move(args));
}
