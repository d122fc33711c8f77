// What a recording may hold, from both sides: the reader refuses a file past
// a bound at once, quoting at most a short part of the line, and the
// recorder stops at the same bounds with a file the reader takes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/Log.h"
#include "engine/replay/BuildId.h"
#include "engine/replay/ReplayFile.h"
#include "engine/replay/ReplayRecorder.h"
#include "support/EngineFixture.h"

namespace tw {
namespace {
namespace fs = std::filesystem;

std::string header() {
  return "twinform-replay " + std::to_string(kReplayVersion) + "\nbuild " + std::string(buildId()) +
         "\n";
}

std::string repeated(const std::string& line, size_t n) {
  std::string out;
  out.reserve(line.size() * n);
  for (size_t i = 0; i < n; ++i) out += line;
  return out;
}

struct HostileReplay {
  const char* name;
  std::string text;
  const char* error;  // part of the reason
};

TEST(ReplayBounds, TheReaderRefusesAFilePastABoundAndQuotesLittleOfIt) {
  const std::string frame0 = "frame 0 0 0.1\n";
  const HostileReplay files[] = {
      {"events_in_one_frame",
       header() + frame0 + repeated("ad complete\n", kReplayMaxFrameEvents + 1),
       "frame 0 has more than the 4096 events"},
      {"long_command", header() + frame0 + "cmd press " + std::string(100000, 'x') + "\n",
       "is longer than the 65536 bytes"},
      {"long_unknown_word", header() + frame0 + std::string(20000, 'q') + " 1\n",
       "unknown line \"qqqq"},
  };
  for (const HostileReplay& f : files) {
    SCOPED_TRACE(f.name);
    ReplayFile file;
    std::string err;
    EXPECT_FALSE(file.parse(f.text, err));
    EXPECT_NE(err.find(f.error), std::string::npos) << err.substr(0, 300);
    EXPECT_LT(err.size(), 300u) << "the reason quotes the whole line";
  }
  // At the bound itself a frame is whole.
  ReplayFile file;
  std::string err;
  EXPECT_TRUE(file.parse(header() + frame0 + repeated("ad complete\n", kReplayMaxFrameEvents) +
                             "check 0000000000000001\nend 1 0000000000000001\n",
                         err))
      << err;
}

// A recording made frame by frame until it stops; what was written must be
// a file the reader takes, ending after the last whole frame.
struct RecorderLimit {
  const char* name;
  uint64_t maxBytes;
  // Frame `n`'s input.
  void (*input)(ReplayRecorder& rec, uint64_t n);
  const char* why;       // part of the warning
  uint64_t wholeFrames;  // 0: any, as the size allows
};

TEST(ReplayBounds, TheRecorderStopsCleanlyAtTheReadersBounds) {
  const RecorderLimit limits[] = {
      {"size", 4096, [](ReplayRecorder& rec, uint64_t) { rec.command("press FireBullets"); },
       "it has reached the 4096 bytes a recording may have", 0},
      {"line", kReplayMaxFileBytes,
       [](ReplayRecorder& rec, uint64_t n) {
         rec.command(n == 3 ? "host A B " + std::string(70000, 'y') : "press FireBullets");
       },
       "longer than the 65536 bytes", 3},
      {"events", kReplayMaxFileBytes,
       [](ReplayRecorder& rec, uint64_t n) {
         for (size_t k = 0; k < (n == 2 ? kReplayMaxFrameEvents + 1 : 1); ++k) rec.adCompleted();
       },
       "more than the 4096 events", 2},
  };
  const fs::path dir = test::makeTempDir();
  for (const RecorderLimit& l : limits) {
    SCOPED_TRACE(l.name);
    const fs::path path = dir / (std::string(l.name) + ".twreplay");
    LogCapture log;
    ReplayRecorder rec;
    rec.setMaxFileBytes(l.maxBytes);
    ReplayStart start;
    start.options.emplace_back("frame-dt", "0.1");
    std::string err;
    ASSERT_TRUE(rec.open(path, start, err)) << err;
    uint64_t n = 0;
    for (; n < 1000 && !rec.stopped(); ++n) {
      rec.beginFrame(n, static_cast<double>(n) * 0.1, 0.1);
      l.input(rec, n);
      rec.endFrame(1000 + n);
    }
    ASSERT_TRUE(rec.stopped());
    EXPECT_TRUE(rec.finish(7, err)) << err;  // ended already
    EXPECT_LE(fs::file_size(path), l.maxBytes);
    ASSERT_EQ(log.count(LogLevel::Warning), 1);
    EXPECT_NE(log.lines().back().text.find(l.why), std::string::npos) << log.lines().back().text;
    ReplayFile file;
    ASSERT_TRUE(file.load(path, err)) << err;
    ASSERT_FALSE(file.frames.empty());
    if (l.wholeFrames) {
      EXPECT_EQ(file.frames.size(), l.wholeFrames);
    }
    EXPECT_EQ(file.endHash, 1000 + file.frames.size() - 1);
    EXPECT_EQ(file.frames.back().check, file.endHash);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tw
