#pragma once
// The headless runner as a process of its own: a script run in a fresh data
// folder, what it printed read back a JSON line at a time.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tw::test {

struct SimRun {
  int code = -1;                      // the exit code; -1 when the runner did not end by itself
  std::vector<nlohmann::json> lines;  // those that are JSON

  // Whether the game sent the host this text.
  bool host(const std::string& text) const;
  // The lines of a "get" (type "value") of `what`.
  std::vector<nlohmann::json> values(const std::string& what) const;
  // The error lines and error log lines, one a line: empty when there were none.
  std::string errors() const;
};

// Runs twinform-sim with `--data-dir <fresh folder>/data --script FILE`, then
// `args` (a command-line tail, quoted for the shell), and removes the folder.
SimRun runSimFile(const std::string& scriptFile, const std::string& args);
// The same for a script's text.
SimRun runSimScript(const std::string& script, const std::string& args);

}  // namespace tw::test
