#include "support/SimProcess.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/EngineFixture.h"

namespace tw::test {

using json = nlohmann::json;

bool SimRun::host(const std::string& text) const {
  for (auto& l : lines)
    if (l.value("type", "") == "host" && l.value("text", "") == text) return true;
  return false;
}

std::vector<json> SimRun::values(const std::string& what) const {
  std::vector<json> out;
  for (auto& l : lines)
    if (l.value("type", "") == "value" && l.value("what", "") == what) out.push_back(l);
  return out;
}

std::string SimRun::errors() const {
  std::string e;
  for (auto& l : lines)
    if (l.value("type", "") == "error" ||
        (l.value("type", "") == "log" && l.value("level", "") == "error"))
      e += l.dump() + "\n";
  return e;
}

namespace {
SimRun run(const std::string& dir, const std::string& scriptFile, const std::string& args) {
  std::string cmd = std::string("'") + TWINFORM_SIM_BIN + "' --data-dir '" + dir +
                    "/data' --script '" + scriptFile + "' " + args + " 2>/dev/null";
  SimRun r;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[8192];
    std::string line;
    while (fgets(buf, sizeof buf, p)) {
      line += buf;
      if (!line.empty() && line.back() == '\n') {
        json j = json::parse(line, nullptr, false);
        if (!j.is_discarded()) r.lines.push_back(j);
        line.clear();
      }
    }
    int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return r;
}
}  // namespace

SimRun runSimFile(const std::string& scriptFile, const std::string& args) {
  return run(makeTempDir(), scriptFile, args);
}

SimRun runSimScript(const std::string& script, const std::string& args) {
  std::string dir = makeTempDir();
  std::ofstream(dir + "/run.twscript") << script;
  return run(dir, dir + "/run.twscript", args);
}

}  // namespace tw::test
