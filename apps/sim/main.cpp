// twinform-sim: the app without window or sound device, driven by a script;
// one JSON object a line on standard output (see apps/sim/Runner.h).
#include <string>
#include <vector>

#include "apps/sim/Runner.h"
#include "engine/core/Log.h"
#include "engine/platform/StopSignals.h"

int main(int argc, char** argv) {
  // Log lines are part of the output as JSON; standard error stays quiet.
  tw::Log::setStderr(false);
  // SIGTERM, SIGINT and SIGHUP end the run after the frame, store flushed.
  tw::StopSignals::install();
  std::vector<std::string> args(argv + 1, argv + argc);
  tw::sim::Runner runner;
  return runner.run(args);
}
