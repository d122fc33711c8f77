// The twinform-sim program itself: exit codes, the store across runs, the
// scene list and UTF-8 on its standard output.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/EngineFixture.h"

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// What one run of the program left behind. The code stays -1 if the program could not be started
// or did not exit normally. values() picks the answers to one command, in the order they were
// printed.
struct Output {
  int code = -1;
  std::string out;
  std::vector<json> lines;
  std::vector<json> values(const std::string& what) const {
    std::vector<json> v;
    for (auto& l : lines)
      if (l.value("type", "") == "value" && l.value("what", "") == what) v.push_back(l["value"]);
    return v;
  }
};

std::string quote(const std::string& s) {
  std::string q = "'";
  // A quote cannot be escaped inside single quotes, so each one closes the string, adds an escaped
  // quote and opens it again: a'b becomes 'a'\''b'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

class SimProgram : public ::testing::Test {
 protected:
  SimProgram() : root_(tw::test::makeTempDir()) {
    // B stands before A so that index 0 cannot be mistaken for alphabetical order. C has a scene
    // file but is not in the build list.
    write("content/build.json", R"({"scenes": ["B", "A"]})");
    write("content/scenes/A.json", R"({"objects": [{"name": "Thing"}]})");
    write("content/scenes/B.json", R"({"objects": [{"name": "Box", "position": [0.1, 2, 3]}]})");
    write("content/scenes/C.json", R"({"objects": []})");
  }
  ~SimProgram() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  void write(const std::string& rel, const std::string& text) {
    fs::path p = fs::path(root_) / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  std::string path(const std::string& rel) const { return (fs::path(root_) / rel).string(); }

  // Runs the program with `args`, the script on its standard input; `shell`
  // goes before it on the command line.
  Output sim(const std::vector<std::string>& args, const std::string& script = "quit\n",
             const std::string& shell = "") {
    write("script.twscript", script);
    // The program runs through the shell, which is why the arguments are quoted and the prefix is
    // not: the prefix is meant to be shell code. Stderr is dropped, so the tests see standard
    // output alone.
    std::string cmd = shell + quote(TWINFORM_SIM_BIN);
    for (auto& a : args) cmd += " " + quote(a);
    cmd += " < " + quote(path("script.twscript")) + " 2>/dev/null";
    Output o;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return o;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) o.out.append(buf, n);
    // pclose returns a wait status, not an exit code, so the code has to be taken out of it.
    int status = pclose(p);
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    size_t start = 0;
    while (start < o.out.size()) {
      size_t nl = o.out.find('\n', start);
      // A last line without a newline still counts as a line.
      if (nl == std::string::npos) nl = o.out.size();
      // With exceptions off, a line that is not JSON becomes a discarded value and keeps its
      // place, so the count of lines stays true.
      o.lines.push_back(json::parse(o.out.substr(start, nl - start), nullptr, false));
      start = nl + 1;
    }
    return o;
  }
  // The data folder is the same for every call in a test, which is what lets a later run see the
  // store of an earlier one.
  std::vector<std::string> base() const {
    return {"--content", path("content"), "--data-dir", path("data"), "--script", "-"};
  }
  std::vector<std::string> with(std::vector<std::string> more) const {
    auto a = base();
    a.insert(a.end(), more.begin(), more.end());
    return a;
  }

  std::string root_;
};

TEST_F(SimProgram, StartsAtBuildIndexZeroAndEndsWithCodeZero) {
  auto o = sim(base(), "until scene B 1\nget Box Transform position\nscene\nquit\n");
  EXPECT_EQ(o.code, 0) << o.out;
  ASSERT_EQ(o.lines.size(), 3u) << o.out;
  EXPECT_EQ(o.lines[0].value("type", ""), "scene");
  EXPECT_EQ(o.lines[0].value("name", ""), "B");
  // Searches the raw text, because a parsed number would no longer show how it was printed.
  EXPECT_NE(o.out.find("\"value\":[0.1,2,3]"), std::string::npos) << o.out;
  EXPECT_EQ(o.values("scene"), (std::vector<json>{json{{"name", "B"}, {"index", 0}}}));
}

struct BadRun {
  const char* name;
  std::vector<std::string> args;
  const char* script;
};

// Takes the fixture of SimProgram and adds the parameter, so the failing runs use the same small
// content.
class SimProgramFails : public SimProgram, public ::testing::WithParamInterface<BadRun> {};

TEST_P(SimProgramFails, WithAnErrorLineAndCode2) {
  auto o = sim(with(GetParam().args), GetParam().script);
  EXPECT_EQ(o.code, 2) << o.out;
  ASSERT_FALSE(o.lines.empty());
  // The error must be the last line but need not be the only one, since some of these runs fail
  // after the scene has loaded. The timeout case waits for scene A in a run that stays in B.
  EXPECT_EQ(o.lines.back().value("type", ""), "error") << o.out;
}

INSTANTIATE_TEST_SUITE_P(Runs, SimProgramFails,
                         ::testing::Values(BadRun{"unknown_option", {"--turbo"}, "quit\n"},
                                           BadRun{"bad_frame_time", {"--frame-dt", "-1"}, "quit\n"},
                                           BadRun{"missing_scene", {"--scene", "Z"}, "quit\n"},
                                           BadRun{"unknown_command", {}, "fly away\n"},
                                           BadRun{"command_that_cannot_run",
                                                  {},
                                                  "get Nobody Transform position\nquit\n"},
                                           BadRun{"timeout", {}, "until scene A 0.5\nquit\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimProgram, StoreLastsFromOneRunToTheNext) {
  // A run ended by quit, then one that ends when its time is up: both flush.
  ASSERT_EQ(sim(base(), "setprefs score 42\nquit\n").code, 0);
  ASSERT_EQ(sim(with({"--max-seconds", "0.2"}), "setprefs other 5\n").code, 0);
  auto o = sim(base(), "prefs score\nprefs other\nprefs never\nfile prefs.db\nquit\n");
  ASSERT_EQ(o.code, 0) << o.out;
  // One value per prefs command, in script order. The key that was never set reads as 0.
  EXPECT_EQ(o.values("prefs"), (std::vector<json>{42, 5, 0}));
  auto file = o.values("file");
  ASSERT_EQ(file.size(), 1u);
  EXPECT_EQ(file[0]["exists"], true);
  EXPECT_GT(file[0]["size"].get<int64_t>(), 0);
  // Another data folder is another install.
  auto fresh = sim({"--content", path("content"), "--data-dir", path("data2"), "--script", "-"},
                   "prefs score\nquit\n");
  EXPECT_EQ(fresh.values("prefs"), (std::vector<json>{0}));
}

// Starts the program with fork and execv, because the test needs its process id to send the signal
// and popen does not give one.
TEST_F(SimProgram, AStopSignalEndsTheRunWithTheStoreFlushed) {
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    // The signal number is the stored value, so each round writes a different one and a value left
    // by the round before cannot pass. The far-off "at" and time limit leave the signal as the
    // only thing that ends the run.
    write("script.twscript",
          "setprefs score " + std::to_string(sig) + "\nprefs score\nat 100000\n");
    std::vector<std::string> args = with({"--max-seconds", "100000"});
    // These pointers lead into args, which must not change or go away before execv. The list has
    // to end with a null pointer.
    std::vector<char*> argv{const_cast<char*>(TWINFORM_SIM_BIN)};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int in = open(path("script.twscript").c_str(), O_RDONLY);
    int out[2];
    ASSERT_GE(in, 0);
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      dup2(in, 0);
      dup2(out[1], 1);
      close(out[0]);
      execv(TWINFORM_SIM_BIN, argv.data());
      // Reached only if execv fails. _exit leaves at once, without running the exit handlers or
      // flushing the buffers copied from the test process.
      _exit(127);
    }
    close(in);
    // The test must give up its own writing end, or reading would never reach the end after the
    // program exits.
    close(out[1]);
    // Once the value is printed the write is in memory only; then the signal.
    std::string got;
    char buf[4096];
    pollfd fd{out[0], POLLIN, 0};
    // Waits until the value is printed, so the signal cannot come before the write. Each poll
    // gives up after 30 s, so a hung program does not hang the test here.
    while (got.find("\"what\":\"prefs\"") == std::string::npos && poll(&fd, 1, 30000) > 0) {
      ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    kill(pid, sig);
    // Reads on to the end, so the program cannot block on a full pipe while it shuts down.
    while (poll(&fd, 1, 30000) > 0 && read(out[0], buf, sizeof buf) > 0) {
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A process killed by the signal would not count as exited, so this shows that the signal was
    // handled.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "signal " << sig << ", status " << status;
    EXPECT_EQ(sim(base(), "prefs score\nquit\n").values("prefs"), (std::vector<json>{sig}))
        << "signal " << sig;
  }
}

// The file size limit of 0 makes the store's write fail. Going over it would normally kill the
// program with SIGXFSZ, but a signal ignored in the shell stays ignored after exec, so the write
// returns an error instead. Standard output is a pipe and is not limited.
TEST_F(SimProgram, AStoreThatCannotBeWrittenAtTheEndGivesCode3AndOneErrorLine) {
  ASSERT_EQ(sim(base(), "setprefs score 1\nquit\n").code, 0);
  // No file may grow: the store's final write fails as on a full disk.
  auto o = sim(base(), "setprefs score 2\nquit\n", "trap '' XFSZ; ulimit -f 0; exec ");
  EXPECT_EQ(o.code, 3) << o.out;
  size_t errors = 0;
  for (auto& l : o.lines) errors += l.value("level", "") == "error";
  EXPECT_EQ(errors, 1u) << o.out;
  EXPECT_NE(o.out.find("SettingsStore: cannot write"), std::string::npos) << o.out;
  // The failed write must leave the earlier store readable with its old value.
  EXPECT_EQ(sim(base(), "prefs score\nquit\n").values("prefs"), (std::vector<json>{1}));
}

TEST_F(SimProgram, AFileSizeLimitStopsTheRecordingAndTheRunGoesOn) {
  // The store's file fits under the limit; a minute of frames does not.
  auto o =
      sim(with({"--record", path("run.twreplay"), "--frame-dt", "0.01", "--max-seconds", "60"}),
          "setprefs score 9\n", "ulimit -f 64; exec ");
  EXPECT_EQ(o.code, 0) << o.out.substr(0, 2000);
  std::vector<std::string> warnings;
  for (auto& l : o.lines)
    if (l.value("level", "") == "warning") warnings.push_back(l.value("text", ""));
  ASSERT_EQ(warnings.size(), 1u) << o.out.substr(0, 2000);
  EXPECT_NE(warnings[0].find("cannot be written (File too large)"), std::string::npos)
      << warnings[0];
  EXPECT_EQ(sim(base(), "prefs score\nquit\n").values("prefs"), (std::vector<json>{9}));
  // What it kept is a whole recording.
  auto replay = sim({"--replay", path("run.twreplay"), "--content", path("content")});
  EXPECT_EQ(replay.code, 0) << replay.out.substr(0, 2000);
}

// A recording made with its own app data folder replays in a fresh folder,
// where the app data folder lies inside the data folder: the loader's cache
// path names the same place in both.
TEST_F(SimProgram, ARecordingWithItsOwnAppDataFolderReplaysInAFreshFolder) {
  fs::path assets = fs::path(TWINFORM_TEST_DATA) / ".." / ".." / "assets";
  if (!fs::exists(assets / "content" / "build.json"))
    GTEST_SKIP() << "the shipped content has no build list yet";
  write("short.twscript", "at 2\nquit\n");
  auto rec =
      sim({"--data-dir", path("data"), "--app-data-dir", path("appdata"), "--scene", "Loader",
           "--script", path("short.twscript"), "--record", path("loader.twreplay")});
  ASSERT_EQ(rec.code, 0) << rec.out.substr(0, 2000);
  auto replay = sim({"--replay", path("loader.twreplay")});
  EXPECT_EQ(replay.code, 0) << replay.out.substr(0, 3000);
  ASSERT_FALSE(replay.lines.empty());
  EXPECT_EQ(replay.lines.back().value("type", ""), "state");
}

TEST_F(SimProgram, ListScenes) {
  auto o = sim({"--list-scenes", "--content", path("content")});
  EXPECT_EQ(o.code, 0);
  // Compares the whole output byte for byte, so the order of the keys counts too. The build list
  // comes first in its own order; C follows with a null index because it is not in that list.
  EXPECT_EQ(o.out,
            "{\"t\":0,\"frame\":0,\"type\":\"value\",\"what\":\"scenes\",\"value\":["
            "{\"name\":\"B\",\"index\":0},{\"name\":\"A\",\"index\":1},{\"name\":\"C\",\"index\":"
            "null}]}\n");
}

TEST_F(SimProgram, ChineseLogLinePrintsAsItIs) {
  // Replaces scene B with an object whose component type does not exist. This brings its name into
  // an error log line, while the run itself still ends with code 0.
  write("content/scenes/B.json",
        R"({"objects": [{"name": "飞机", "components": [{"type": "NoSuchPart"}]}]})");
  auto o = sim(base(), "wait 0.1\nquit\n");
  EXPECT_EQ(o.code, 0) << o.out;
  EXPECT_NE(o.out.find("飞机"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("\\u"), std::string::npos) << o.out;
  ASSERT_FALSE(o.lines.empty());
  EXPECT_EQ(o.lines[0].value("type", ""), "log");
  EXPECT_EQ(o.lines[0].value("level", ""), "error");
}

TEST_F(SimProgram, DemoScriptPlaysThroughTheShippedContent) {
  fs::path assets = fs::path(TWINFORM_TEST_DATA) / ".." / ".." / "assets";
  if (!fs::exists(assets / "content" / "build.json"))
    GTEST_SKIP() << "the shipped content has no build list yet";
  auto o =
      sim({"--data-dir", path("data"), "--script", (assets / "demo" / "demo.twscript").string()});
  EXPECT_EQ(o.code, 0) << o.out;
  // Only lines of type error fail the demo; an error in the log has the type log and passes.
  for (auto& l : o.lines) EXPECT_NE(l.value("type", ""), "error") << l.dump();
}

}  // namespace
