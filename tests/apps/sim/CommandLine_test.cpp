// What a newcomer meets first at each program's command line: --help and -h
// print the usage and end with code 0, and --version names the build.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/EngineFixture.h"

namespace tw::test {
namespace {

struct Result {
  int code = -1;
  std::string out, err;
};

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a program with its arguments, standard input from `input`.
Result runProgram(const std::string& program, const std::vector<std::string>& args,
                  const std::string& input = "") {
  std::string dir = makeTempDir();
  std::ofstream(dir + "/in") << input;
  std::string cmd = quoted(program);
  for (const auto& a : args) cmd += " " + quoted(a);
  cmd += " < " + quoted(dir + "/in") + " 2> " + quoted(dir + "/err");
  Result r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream e(dir + "/err");
  std::stringstream s;
  s << e.rdbuf();
  r.err = s.str();
  return r;
}

struct Program {
  const char* name;
  const char* path;
  std::vector<const char*> mentions;  // what the usage must tell
};

const Program kPrograms[] = {
    {"twinform-sim",
     TWINFORM_SIM_BIN,
     {"--script FILE", "--list-scenes", "script language", "Exit codes", "--replay"}},
    {"twinform",
     TWINFORM_APP_BIN,
     {"--window WIDTHxHEIGHT", "--portrait", "--controls FILE", "--script FILE", "script language",
      "Exit codes"}},
    {"twinform-content-server",
     TWINFORM_CONTENT_SERVER_BIN,
     {"--root DIR", "--port N", "Exit codes"}},
};

TEST(CommandLine, HelpPrintsTheUsageAndEndsWithCodeZero) {
  for (const Program& p : kPrograms) {
    for (const char* flag : {"--help", "-h"}) {
      Result r = runProgram(p.path, {flag});
      EXPECT_EQ(r.code, 0) << p.name << " " << flag << "\n" << r.out << r.err;
      EXPECT_TRUE(r.out.starts_with(std::string("usage: ") + p.name)) << p.name << "\n" << r.out;
      for (const char* m : p.mentions)
        EXPECT_NE(r.out.find(m), std::string::npos) << p.name << " " << flag << " tells " << m;
      EXPECT_EQ(r.out.find("unknown option"), std::string::npos) << p.name;
    }
  }
}

TEST(CommandLine, VersionNamesTheBuild) {
  for (const Program& p : kPrograms) {
    Result r = runProgram(p.path, {"--version"});
    EXPECT_EQ(r.code, 0) << p.name << "\n" << r.out << r.err;
    const std::string prefix = std::string(p.name) + " ";
    ASSERT_TRUE(r.out.starts_with(prefix)) << r.out;
    std::string build = r.out.substr(prefix.size());
    EXPECT_EQ(build.find('\n'), build.size() - 1) << "one line: " << r.out;
    EXPECT_GT(build.size(), 1u) << p.name;
  }
}

}  // namespace
}  // namespace tw::test
