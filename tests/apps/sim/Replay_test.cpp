// Record and replay through the runner: a recorded mission of each game plays
// back to the same state hash, host answers of a host process come back
// without it, a start that downloads and loads game two's bundle plays back
// whatever the server's speed, and a file that no longer matches or cannot be
// read stops the replay with one clear error line (code 2).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "SimTestSupport.h"
#include "engine/net/HttpTestTools.h"
#include "engine/replay/BuildId.h"
#include "engine/replay/ReplayFile.h"
#include "engine/replay/ReplayRecorder.h"
#include "engine/replay/ReplayTimeline.h"

namespace tw::sim::test {
namespace {

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, so the searches made in the result then fail.
std::string readAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The runner in this process with the game's own content and bundles.
RunResult runGame(const std::string& script, std::vector<std::string> args) {
  RunResult r;
  // The callback only stores the text. Parsing waits until the run is over, and json::parse throws
  // on a line that is not JSON, which fails the test.
  Runner runner([&](std::string_view line) { r.text.emplace_back(line); });
  runner.setScript(script);
  r.code = runner.run(args);
  for (auto& t : r.text) r.lines.push_back(json::parse(t));
  return r;
}

// Collects the error lines and also the log lines of level error, one per row. It serves as the
// message of a failed assertion, and an empty result means that neither kind was printed.
std::string errorsOf(const RunResult& r) {
  std::string e;
  for (auto& l : r.lines)
    if (l.value("type", "") == "error" ||
        (l.value("type", "") == "log" && l.value("level", "") == "error"))
      e += l.dump() + "\n";
  return e;
}

// The two prefixes are kept apart because the second game names its scenes with "ZYR_" but stores
// its keys bare: "{P}GamePlay" becomes "ZYR_GamePlay" while "{K}score" becomes "score".
struct Game {
  const char* prefix;
  const char* keys;  // prefix of its stored keys
};
const Game kGames[] = {{"QEN_", "QEN_"}, {"ZYR_", ""}};

std::string fill(std::string s, const Game& g) {
  // Both placeholders are three characters long, hence the 3 in the replace. The search goes on
  // from the same position, which is right for an empty replacement too, and it ends because no
  // prefix contains a placeholder.
  for (auto [from, to] : {std::pair{"{P}", g.prefix}, std::pair{"{K}", g.keys}})
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at))
      s.replace(at, 3, to);
  return s;
}

// A whole mission of the play scene, with the stick and the fire button on
// the way to it.
const char* kMission = R"(
until scene {P}GamePlay 3
click Canvas/StoryDialog/OK
click Canvas/HelpDialog/OK
axis Vertical 1
press FireBullets
wait 0.5
release FireBullets
axis Vertical 0
click Canvas/HUD/UpgradeGun
moveto PlayerRig/Player MissionStartPoints/MissionStart0
until active Canvas/MissionDialog/Buttons 10
click Canvas/MissionDialog/Buttons/StartButton
until inactive MissionStartPoints 1
destroy Objectives/Mission0/Target0
destroy Objectives/Mission0/Target1
destroy Objectives/Mission0/Target2
call #{P}GameManager {P}GameManager updateSubObjective
until active Canvas/WinDialog 8
click Canvas/WinDialog/NextLevel
wait 1
quit
)";

// Gives each game its own temporary folder and keeps the log off stderr while the test runs. The
// destructor turns stderr back on, also after a failed ASSERT, and removes the folder through an
// error_code so that a failed removal cannot throw.
class ReplayMission : public ::testing::TestWithParam<Game> {
 protected:
  ReplayMission() : dir_(tw::test::makeTempDir()) { Log::setStderr(false); }
  ~ReplayMission() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    Log::setStderr(true);
  }
  std::string dir_;
};

// Records a mission on top of a stored score of 5000, then replays the file without the data
// folder, scene or frame time on the command line. What the replay needs of these must therefore
// come from the recording itself.
TEST_P(ReplayMission, ARecordedMissionReplaysToTheSameStateHash) {
  const Game& g = GetParam();
  const std::string data = dir_ + "/data", file = dir_ + "/mission.replay";
  // Stored values from an earlier run are part of the start.
  ASSERT_EQ(runGame(fill("setprefs {K}score 5000\nquit\n", g),
                    {"--data-dir", data, "--scene", fill("{P}GamePlay", g)})
                .code,
            0);

  RunResult rec = runGame(fill(kMission, g), {"--data-dir", data, "--scene", fill("{P}GamePlay", g),
                                              "--frame-dt", "0.02", "--record", file});
  // A failed recording ends the test here, since comparing a replay with it would say nothing. The
  // single state line holds the hash and the frame counts used below.
  ASSERT_EQ(rec.code, 0) << errorsOf(rec);
  ASSERT_EQ(rec.of("state").size(), 1u);
  ASSERT_EQ(rec.of("scene").back()["name"], fill("{P}GamePlay", g)) << "the next level is loaded";

  // Elsewhere, in a fresh data folder: the same game.
  RunResult rep = runGame("", {"--replay", file});
  ASSERT_EQ(rep.code, 0) << errorsOf(rep);
  // A log line of level error can leave the exit code at 0, so the code alone would not show it.
  EXPECT_EQ(errorsOf(rep), "");
  ASSERT_EQ(rep.of("state").size(), 1u);
  EXPECT_EQ(rep.of("state")[0]["hash"], rec.of("state")[0]["hash"]);
  // The frame counts are compared beside the hash, so a replay that ran longer or shorter is
  // caught by name and not just as a different hash.
  EXPECT_EQ(rep.of("state")[0]["frames"], rec.of("state")[0]["frames"]);
  EXPECT_EQ(rep.of("state")[0]["frame"], rec.of("state")[0]["frame"]);
}

INSTANTIATE_TEST_SUITE_P(BothGames, ReplayMission, ::testing::ValuesIn(kGames),
                         [](const auto& info) {
                           // Drops the underscore, so "QEN_" names its test case "QEN".
                           return std::string(info.param.prefix).substr(0, 3);
                         });

// The windowed app's way: its own frame loop with frame times of its own, its
// input fed to the input layers and recorded beside each event.
TEST(ReplayWindowLoop, TheRecordedClockAndInputReplaceTheWindowsOnReplay) {
  Log::setStderr(false);
  std::string dir = tw::test::makeTempDir();
  const std::string file = dir + "/window.replay";
  auto loop = [](bool windowInput) {
    return [windowInput](Runner& r) {
      double t = 0;
      for (uint64_t n = 0; n < 90; ++n) {
        double dt = 0.015 + 0.002 * static_cast<double>(n % 3);  // an uneven window clock
        bool going = r.frame(t, dt, [&] {
          if (!windowInput) return;
          if (n == 10 || n == 50) {
            float v = n == 10 ? 1.0f : 0.0f;
            r.engine().input().virtualInput().setAxis("Vertical", v);
            if (auto* rec = ReplayRecorder::active())
              rec->axis(InputLayerKind::Virtual, "Vertical", v);
          }
        });
        if (!going) return;
        t += dt;
      }
    };
  };
  auto runLoop = [](std::vector<std::string> args, Runner::FrameLoop l) {
    RunResult res;
    Runner runner([&](std::string_view line) { res.text.emplace_back(line); });
    runner.setScript("");
    runner.setFrameLoop(std::move(l));
    res.code = runner.run(args);
    for (auto& t : res.text) res.lines.push_back(json::parse(t));
    return res;
  };
  RunResult rec = runLoop(
      {"--data-dir", dir + "/data", "--scene", "QEN_GamePlay", "--record", file}, loop(true));
  ASSERT_EQ(rec.code, 0) << errorsOf(rec);
  ASSERT_EQ(rec.of("state").size(), 1u);
  RunResult still = runLoop(
      {"--data-dir", dir + "/data2", "--scene", "QEN_GamePlay", "--record", dir + "/still.replay"},
      loop(false));
  ASSERT_EQ(still.of("state").size(), 1u);
  ASSERT_NE(still.of("state")[0]["hash"], rec.of("state")[0]["hash"]) << "the input counts";

  // Replayed by a loop that feeds nothing: the player walks as recorded.
  RunResult rep = runLoop({"--replay", file}, loop(false));
  ASSERT_EQ(rep.code, 0) << errorsOf(rep);
  EXPECT_EQ(rep.of("state").at(0)["hash"], rec.of("state")[0]["hash"]);
  EXPECT_EQ(rep.of("state")[0]["t"], rec.of("state")[0]["t"]) << "the recorded clock";
  EXPECT_NE(readAll(file).find("\naxis virtual Vertical 1\n"), std::string::npos);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  Log::setStderr(true);
}

// Records a run with a small shell loop as the host process, then replays it and checks that the
// reward takes effect though no host is started.
TEST(ReplayHost, AHostProcessAnswerIsRecordedAndComesBackWithoutTheProcess) {
  Log::setStderr(false);
  std::string dir = tw::test::makeTempDir();
  const std::string file = dir + "/host.replay";
  // Answers just the line "OpenSelectlevel", and each time with one message that carries the
  // reward. Other lines get no reply, so the stored score below can be traced to this answer.
  const char* host =
      "while read l; do [ \"$l\" = OpenSelectlevel ] && echo 'AndroidReceiver CustomReward "
      "Coinm1500'; done";
  RunResult rec = runGame("wait 1\nprefs QEN_score\nquit\n",
                          {"--data-dir", dir + "/data", "--scene", "AppMenu", "--frame-dt", "0.02",
                           "--host-cmd", host, "--record", file});
  ASSERT_EQ(rec.code, 0) << errorsOf(rec);
  // Shows that the reward reached the store during the recording. If it had come too late, both
  // runs could agree on a hash that has no host answer in it.
  ASSERT_EQ(rec.of("value", "prefs").at(0)["value"], 1500) << "the host's reward arrived";
  EXPECT_NE(readAll(file).find("\nhost AndroidReceiver CustomReward Coinm1500\n"),
            std::string::npos);

  RunResult rep = runGame("", {"--replay", file});
  ASSERT_EQ(rep.code, 0) << errorsOf(rep);
  EXPECT_EQ(rep.of("state").at(0)["hash"], rec.of("state").at(0)["hash"]);
  // The equal hash does not tell where the answer came from. The missing start message does: it
  // came from the file.
  EXPECT_FALSE(rep.hasLog(std::string("host process started: ") + host));
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  Log::setStderr(true);
}

// ---- across downloads -------------------------------------------------------

// Serves the build's bundles, one connection at a time, in pieces of `chunk`
// bytes with `pause` between them.
class BundleServer {
 public:
  // Both values can be changed between runs while the server stays up, and the handler reads them
  // afresh for each piece, hence the atomics. They stand before server_ so that they are built
  // before it and destroyed after it, as its handler uses them through this.
  std::atomic<size_t> chunk{256 * 1024};
  std::atomic<int> pauseMs{0};

  BundleServer()
      : server_([this](int fd) {
          std::string head = tw::test::readRequestHead(fd);
          // Cuts the file name out of the request line. In "GET /Qenmara.bundle HTTP/1.1" the
          // first space is at 3, so from is 5, past the space and the slash, and to is 19, the
          // next space.
          size_t from = head.find(' ') + 2, to = head.find(' ', from);
          std::ifstream in(std::string(TWINFORM_BUNDLE_DIR) + "/" + head.substr(from, to - from),
                           std::ios::binary);
          std::ostringstream body;
          body << in.rdbuf();
          const std::string bytes = body.str();
          // A file that cannot be opened and an empty one both get a 404, so a bundle that was not
          // built shows up as a failed download and not as a bundle of no bytes.
          if (!in || bytes.empty()) {
            tw::test::sendAll(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
            return;
          }
          // The length is sent before the body, so the client knows the full size from the start,
          // even when the pieces come slowly.
          tw::test::sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " +
                                    std::to_string(bytes.size()) + "\r\nConnection: close\r\n\r\n");
          for (size_t at = 0; at < bytes.size(); at += chunk) {
            // Sending fails once the client has gone. Stopping here keeps a slow transfer from
            // sleeping through the rest of its pieces.
            if (!tw::test::sendAll(fd, bytes.substr(at, chunk))) return;
            if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs.load()));
          }
        }) {}
  // The options that send both bundle downloads to this server. They are given for the recording
  // only; the replay gets them back from its file, so the same server object must live on until
  // the replay is done.
  std::vector<std::string> settings() const {
    return {"--setting", "content.server=off",
            "--setting", "content.bundle.Qenmara=" + server_.url("/Qenmara.bundle"),
            "--setting", "content.bundle.Zyrvane=" + server_.url("/Zyrvane.bundle")};
  }

 private:
  tw::test::RawServer server_;
};

// A fresh start: the loader downloads and reads game one's bundle, then game
// two's is downloaded at the first tap of its button (its loading panel shows
// until the download ends) and read at the next.
const char* kGameTwoStart = R"(
until scene Consent 5
click Consent/Dialog/Accept
until scene AppMenu 60
click Canvas/GameTwo
until active Canvas/LoadingPanel 1
until inactive Canvas/LoadingPanel 60
wait 0.5
click Canvas/GameTwo
until scene ZYR_MainMenu 10
wait 0.5
quit
)";

// The pause after each piece while recording and while replaying. With 15 ms per 64 KiB, a bundle
// of 1 MiB takes at least 16 pauses, or 240 ms.
struct Speeds {
  const char* name;
  int recordPauseMs, replayPauseMs;  // between 64 KiB pieces
};

// Records the start of game two with one server speed and replays it with another, once in each
// direction. The hash and the number of frames must not depend on how fast the bytes arrive.
TEST(ReplayDownloads, AStartThatDownloadsReplaysToTheSameHashWhateverTheServersSpeed) {
  Log::setStderr(false);
  const std::string dir = tw::test::makeTempDir();
  const Speeds cases[] = {
      // Replay's transfers lag the recording's: frames wait for them.
      {"slower on replay", 0, 15},
      // They run ahead: the game sees their progress and end as it did.
      {"faster on replay", 15, 0},
  };
  for (const Speeds& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each case. It stays up through the replay, which downloads again from the
    // address in the recording.
    BundleServer server;
    const std::string file = dir + "/" + c.name + ".replay";
    // Adds the server's settings to the options of the recording.
    auto args = [&](std::vector<std::string> a) {
      for (auto& s : server.settings()) a.push_back(s);
      return a;
    };
    server.chunk = 64 * 1024;
    server.pauseMs = c.recordPauseMs;
    RunResult rec = runGame(kGameTwoStart, args({"--data-dir", dir + "/" + c.name, "--scene-index",
                                                 "0", "--frame-dt", "0.02", "--record", file}));
    ASSERT_EQ(rec.code, 0) << errorsOf(rec);
    ASSERT_EQ(rec.of("scene").back()["name"], "ZYR_MainMenu");
    const std::string text = readAll(file);
    std::string ends;  // the starts and ends of downloads and bundle reads, for failures
    std::istringstream lines(text);
    // Leaves out the " run " lines, which would bury the starts and ends in a failure message.
    for (std::string l; std::getline(lines, l);)
      if ((l.starts_with("web ") || l.starts_with("load ")) && l.find(" run ") == std::string::npos)
        ends += l + "\n";
    // These three lines show that the recording did read a bundle and did download the second one.
    // Without them an equal hash could come from a run that had nothing to wait for.
    EXPECT_NE(text.find("\nload 0 done 4 \n"), std::string::npos) << ends;
    EXPECT_NE(text.find("\nweb 1 start Zyrvane.bundle\n"), std::string::npos) << ends;
    EXPECT_NE(text.find("\nweb 1 done "), std::string::npos) << ends;

    // Elsewhere, in a fresh data folder, from the same server at another speed.
    server.pauseMs = c.replayPauseMs;
    RunResult rep = runGame("", {"--replay", file});
    ASSERT_EQ(rep.code, 0) << errorsOf(rep);
    EXPECT_EQ(rep.of("state").at(0)["hash"], rec.of("state").at(0)["hash"]);
    EXPECT_EQ(rep.of("state")[0]["frames"], rec.of("state")[0]["frames"]);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  Log::setStderr(true);
}

// Uses one good recording twice: first against a server that is far too slow, then against none at
// all. Both must end with code 2 and one error line that names the download and the reason.
TEST(ReplayDownloads, AReplayWhoseServerIsGoneOrTooSlowStopsWithTheReason) {
  Log::setStderr(false);
  const std::string dir = tw::test::makeTempDir();
  const std::string file = dir + "/start.replay";
  // Held by pointer so that the server can be shut down in the middle of the test while the
  // recording that names it stays.
  auto server = std::make_unique<BundleServer>();
  std::vector<std::string> args = {"--data-dir", dir + "/data", "--scene-index", "0",
                                   "--frame-dt", "0.02",        "--record",      file};
  for (auto& s : server->settings()) args.push_back(s);
  ASSERT_EQ(runGame(kGameTwoStart, args).code, 0);

  // 1 KiB every 200 ms is about 5 KiB a second, while the recording was made with pieces of 256
  // KiB and no pause.
  server->chunk = 1024;
  server->pauseMs = 200;
  // The option beside --replay sets how long a frame may be held for a late download. At 0.3 s the
  // run gives up soon, after one or two pauses of the server.
  RunResult slow = runGame("", {"--replay", file, "--setting", "replay.holdSeconds=0.3"});
  EXPECT_EQ(slow.code, 2);
  ASSERT_EQ(slow.of("error").size(), 1u) << errorsOf(slow);
  EXPECT_NE(slow.of("error")[0]["text"].get<std::string>().find(
                "cannot go on: download 0 of Qenmara.bundle is slower than when it was recorded"),
            std::string::npos)
      << slow.of("error")[0]["text"];
  // A replay that stopped early must not print a state line, which could be taken for a result.
  EXPECT_TRUE(slow.of("state").empty());

  // Closes the server, so the address in the recording has nobody behind it. No hold time is set
  // here, because the download fails and is not merely late.
  server.reset();
  RunResult gone = runGame("", {"--replay", file});
  EXPECT_EQ(gone.code, 2);
  ASSERT_EQ(gone.of("error").size(), 1u) << errorsOf(gone);
  const std::string why = gone.of("error")[0]["text"];
  EXPECT_NE(why.find("download 0 of Qenmara.bundle failed on this replay"), std::string::npos)
      << why;
  EXPECT_NE(why.find("its server must be there"), std::string::npos) << why;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  Log::setStderr(true);
}

// A recording holds the commands that set fields, paths among them: neither
// the run that recorded it nor a replay of it writes or deletes a path one
// names. Here game two's launch button is told its cache file is a file
// outside the data folders and that a download has finished.
TEST(ReplayPaths, NoPathThatACommandNamesIsWrittenOrDeleted) {
  Log::setStderr(false);
  namespace fs = std::filesystem;
  const fs::path dir = tw::test::makeTempDir();
  const fs::path precious = dir / "outside" / "precious.txt";
  fs::create_directories(precious.parent_path());
  std::ofstream(precious) << "not a bundle";
  const std::string file = (dir / "paths.replay").string();
  const std::string script = "until scene AppMenu 5\nset Canvas/GameTwo DLCButton filePath " +
                             precious.string() + "\nset Canvas/GameTwo DLCButton dlcPath " +
                             precious.parent_path().string() +
                             "\nset Canvas/GameTwo DLCButton checkIsFileDownloaded true\n"
                             "wait 0.2\nquit\n";
  RunResult rec = runGame(script, {"--data-dir", (dir / "data").string(), "--scene", "AppMenu",
                                   "--frame-dt", "0.02", "--record", file});
  ASSERT_EQ(rec.code, 0) << errorsOf(rec);
  EXPECT_TRUE(fs::exists(precious));
  // The completion step ran, and looked for the game's own cache file only.
  bool lookedInTheCache = false;
  for (const json& l : rec.of("log"))
    lookedInTheCache |=
        l.value("text", "").find("no downloaded bundle at " + (dir / "data").string()) !=
        std::string::npos;
  EXPECT_TRUE(lookedInTheCache) << errorsOf(rec);
  EXPECT_NE(readAll(file).find("\ncmd set Canvas/GameTwo DLCButton filePath " + precious.string()),
            std::string::npos);
  RunResult rep = runGame("", {"--replay", file});
  ASSERT_EQ(rep.code, 0) << errorsOf(rep);
  EXPECT_TRUE(fs::exists(precious));
  EXPECT_EQ(rep.of("state").at(0)["hash"], rec.of("state").at(0)["hash"]);
  std::error_code ec;
  fs::remove_all(dir, ec);
  Log::setStderr(true);
}

// ---- with the runner's own small content ------------------------------------

class ReplayFileTest : public SimTest {
 protected:
  // Moves Other at 0.3 s and stores a value at 0.6 s.
  std::string record() {
    // Each call records the same short script and returns the file as text, so the tests can
    // damage a copy and play it.
    std::string file = path("small.replay");
    RunResult r = run("wait 0.3\nmove Other 4 5 6\nwait 0.3\nsetprefs kept 3\nwait 0.3\nquit\n",
                      {"--record", file});
    EXPECT_EQ(r.code, 0);
    return readAll(file);
  }
  // Writes the given text to a file and plays it against the fixture's content. Extra options go
  // last. The runner gets no script, as the commands are in the recording.
  RunResult replay(const std::string& text, std::vector<std::string> args = {}) {
    writeFile("play.replay", text);
    std::vector<std::string> all = {"--content", path("content"), "--replay", path("play.replay")};
    all.insert(all.end(), args.begin(), args.end());
    RunResult r;
    Runner runner([&](std::string_view line) { r.text.emplace_back(line); });
    r.code = runner.run(all);
    for (auto& t : r.text) r.lines.push_back(json::parse(t));
    return r;
  }
  // Changes the first match only. A text that is not found fails the test, since the unchanged
  // recording would otherwise be played as if it were the damaged one.
  static std::string replace(std::string s, const std::string& from, const std::string& to) {
    size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
  }
};

TEST_F(ReplayFileTest, AFileThatNoLongerMatchesNamesItsVersionBuildAndFirstDifferingFrame) {
  std::string good = record();
  // An older build in which the move did not happen.
  std::string old = replace(good, "build " + std::string(buildId()), "build 0ld0ld0ld0ld");
  old = replace(old, "cmd move Other 4 5 6\n", "");
  RunResult r = replay(old);
  EXPECT_EQ(r.code, 2);
  auto errors = r.of("error");
  ASSERT_EQ(errors.size(), 1u);
  const std::string text = errors[0]["text"];
  EXPECT_NE(text.find("format version " + std::to_string(kReplayVersion)), std::string::npos)
      << text;
  EXPECT_NE(text.find("recorded by build 0ld0ld0ld0ld, this is build " + std::string(buildId())),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("first differs after frame 3 "), std::string::npos) << text;
  EXPECT_EQ(errors[0]["frame"], 3) << "nothing plays on after the first difference";
  EXPECT_TRUE(r.of("state").empty());
}

// The recording stores 3 under "kept" and the other folder already holds 99. Whether the replay
// read from that store or wrote to it, one of the checks is there to notice.
TEST_F(ReplayFileTest, AReplayKeepsToItsOwnStoreAndLeavesTheDataFolderStoreAlone) {
  std::string good = record();
  {
    // The inner block closes this store before the replay starts, so the two never have the file
    // open at once.
    SettingsStore s;
    s.open(path("other/prefs.db"));
    s.setInt("kept", 99);
    s.flush();
  }
  RunResult r = replay(good, {"--data-dir", path("other")});
  ASSERT_EQ(r.code, 0) << r.text.back();
  ASSERT_EQ(r.of("state").size(), 1u);
  // Opens the store anew, so the value comes from the file and not from an object that was alive
  // during the replay.
  SettingsStore s;
  s.open(path("other/prefs.db"));
  EXPECT_EQ(s.getInt("kept"), 99);
}

// One way to spoil a recording and a part of the error text it must lead to. The std::function
// lets plain lambdas and the ones made by withLine stand in the same table.
struct BadFile {
  const char* name;
  // The good recording is turned into the bad one.
  std::function<std::string(const std::string&)> make;
  const char* says;
};

TEST_F(ReplayFileTest, ABadFileIsRefusedBeforeTheFirstFrameWithOneErrorLine) {
  std::string good = record();
  auto withLine = [](std::string line) {
    return [line](const std::string& g) {
      std::string s = g;
      size_t at = s.find("check ");  // inside frame 0
      s.insert(at, line + "\n");
      return s;
    };
  };
  const BadFile cases[] = {
      {"cut inside a line", [](const std::string& g) { return g.substr(0, g.size() / 2 - 3); },
       "the recording was cut short"},
      {"cut at a line's end", [](const std::string& g) { return g.substr(0, g.rfind("end ")); },
       "without its end line: the recording was cut short"},
      {"of another format version",
       [](const std::string& g) {
         return replace(g, "twinform-replay " + std::to_string(kReplayVersion),
                        "twinform-replay 1");
       },
       "format version 1 (recorded by build"},
      {"no replay at all", [](const std::string&) { return std::string("{\"objects\": []}\n"); },
       "is no replay file"},
      {"empty", [](const std::string&) { return std::string(); }, "is empty"},
      {"a damaged check", [](const std::string& g) { return replace(g, "check ", "check 12zz"); },
       "check takes a hash of 16 hex digits"},
      {"a frame out of order",
       [](const std::string& g) { return replace(g, "frame 2 ", "frame 5 "); },
       "frame 5 where frame 2 was due"},
      {"a command that only looks", withLine("cmd file /etc/passwd"),
       "file is no input to the game"},
      {"an unknown command", withLine("cmd launch now"), "unknown command \"launch\""},
      {"news of a download never begun", withLine("web 0 done 10 10 200 "), "web 0 has not begun"},
      {"a download's news cut short", withLine("web 0 start a.bundle\nweb 0 run 10"),
       "web takes ID start NAME"},
      {"a host command in its settings",
       [](const std::string& g) {
         return replace(g, "option frame-dt",
                        "option setting host.command=touch /tmp/x\noption frame-dt");
       },
       "host settings are not taken from a replay"},
  };
  for (const BadFile& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = replay(c.make(good));
    EXPECT_EQ(r.code, 2);
    ASSERT_EQ(r.lines.size(), 1u) << r.text.back();
    EXPECT_EQ(r.lines[0]["type"], "error");
    EXPECT_NE(r.lines[0]["text"].get<std::string>().find(c.says), std::string::npos)
        << r.lines[0]["text"];
  }
  RunResult missing = run("", {"--replay", path("none.replay")});
  EXPECT_EQ(missing.code, 2);
  EXPECT_NE(missing.of("error").at(0)["text"].get<std::string>().find("cannot read the replay"),
            std::string::npos);
  RunResult unwritable = run("quit\n", {"--record", path("no/such/folder/r.replay")});
  EXPECT_EQ(unwritable.code, 2);
  EXPECT_NE(
      unwritable.of("error").at(0)["text"].get<std::string>().find("cannot write the recording"),
      std::string::npos);
}

}  // namespace
}  // namespace tw::sim::test
