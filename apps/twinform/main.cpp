// twinform: the game in a window (see apps/twinform/App.h).
#include <string>
#include <vector>

#include "apps/twinform/App.h"
#include "engine/core/Log.h"

int main(int argc, char** argv) {
  // Log lines are part of the output as JSON, as in twinform-sim.
  tw::Log::setStderr(false);
  std::vector<std::string> args(argv + 1, argv + argc);
  tw::app::App app;
  return app.run(std::move(args));
}
