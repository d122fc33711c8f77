// The program cache's files: a stored binary comes back only for the same
// driver and sources and only when the file is whole; a damaged file says so
// in one line and is replaced by the next store.
#include "engine/render/ProgramBinaryCache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "engine/core/Log.h"
#include "support/EngineFixture.h"
#include "support/SpecialFiles.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

const char* kDriver = "Mesa | llvmpipe (LLVM 15.0.6, 256 bits) | 4.5 (Core Profile) Mesa 22.3.6";
// Both shaders' texts, a NUL between them, as the drawing device hashes them.
const std::string kSources =
    std::string("#version 330 core\nvoid main() {}") + '\0' + "#version 330 core\nvoid main() {}";

ProgramBinaryCache::Binary sample() {
  ProgramBinaryCache::Binary b;
  b.format = 0x8740;
  for (int i = 0; i < 300; ++i) b.bytes.push_back(static_cast<uint8_t>(i * 7));
  return b;
}

std::string readAll(const fs::path& f) {
  std::ifstream in(f, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string flipped(std::string s, size_t at) {
  if (at < s.size()) s.at(at) = static_cast<char>(s.at(at) ^ 0x21);
  return s;
}

void writeAll(const fs::path& f, const std::string& bytes) {
  std::ofstream(f, std::ios::binary | std::ios::trunc) << bytes;
}

class ProgramBinaryCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::setStderr(false);
    dir_ = fs::path(test::makeTempDir()) / "programs";
  }
  void TearDown() override { Log::setStderr(true); }
  fs::path dir_;
  LogCapture log_;
};

TEST_F(ProgramBinaryCacheTest, AStoredBinaryComesBackForTheSameDriverAndSources) {
  ProgramBinaryCache cache(dir_, kDriver);
  ASSERT_TRUE(cache.store("ui", kSources, sample()));
  auto b = cache.load("ui", kSources);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->format, sample().format);
  EXPECT_EQ(b->bytes, sample().bytes);
  EXPECT_FALSE(cache.load("mesh", kSources)) << "another program's file";
  EXPECT_TRUE(log_.lines().empty());
}

// Another driver, or changed sources: not offered, and not worth a line.
TEST_F(ProgramBinaryCacheTest, AStaleFileIsPassedOverQuietly) {
  ASSERT_TRUE(ProgramBinaryCache(dir_, kDriver).store("ui", kSources, sample()));
  ProgramBinaryCache updated(dir_, "Mesa | llvmpipe | 4.5 (Core Profile) Mesa 23.0.0");
  EXPECT_FALSE(updated.load("ui", kSources));
  EXPECT_FALSE(ProgramBinaryCache(dir_, kDriver).load("ui", "#version 330 core\nchanged"));
  EXPECT_TRUE(log_.lines().empty());
  // The stale file is replaced by the next store.
  ASSERT_TRUE(updated.store("ui", kSources, sample()));
  EXPECT_TRUE(updated.load("ui", kSources));
}

TEST_F(ProgramBinaryCacheTest, ADamagedFileIsRefusedWithOneLineAndReplaced) {
  ProgramBinaryCache cache(dir_, kDriver);
  ASSERT_TRUE(cache.store("ui", kSources, sample()));
  const std::string whole = readAll(cache.fileOf("ui"));
  struct Damage {
    const char* what;
    std::function<std::string(std::string)> make;
  };
  const Damage damages[] = {
      {"empty", [](std::string) { return std::string(); }},
      {"cut in the header", [](std::string s) { return s.substr(0, 30); }},
      {"cut in the bytes", [](std::string s) { return s.substr(0, s.size() - 100); }},
      {"last byte gone", [](std::string s) { return s.substr(0, s.size() - 1); }},
      {"a byte changed", [](std::string s) { return flipped(s, s.size() / 2); }},
      {"a length changed", [](std::string s) { return flipped(s, 20); }},
      {"a byte added", [](std::string s) { return s + "x"; }},
      {"not a program file", [](std::string) { return std::string("<html>not found</html>"); }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    log_.clear();
    writeAll(cache.fileOf("ui"), d.make(whole));
    EXPECT_FALSE(cache.load("ui", kSources));
    ASSERT_EQ(log_.lines().size(), 1u);
    EXPECT_EQ(log_.lines()[0].level, LogLevel::Warning);
    EXPECT_NE(log_.lines()[0].text.find(cache.fileOf("ui").string()), std::string::npos);
    EXPECT_NE(log_.lines()[0].text.find("damaged"), std::string::npos);
    ASSERT_TRUE(cache.store("ui", kSources, sample()));
    EXPECT_EQ(readAll(cache.fileOf("ui")), whole) << "rewritten whole";
  }
}

// A FIFO, a device, a folder or a giant under a program's name: one line,
// the program is built again, and a file that can be replaced is.
TEST_F(ProgramBinaryCacheTest, ASpecialFileInPlaceOfAProgramIsRebuiltNeverFatal) {
  ProgramBinaryCache cache(dir_, kDriver);
  for (const auto& c : test::specialFiles()) {
    SCOPED_TRACE(c.what);
    log_.clear();
    makeSpecialFile(cache.fileOf("mesh"), c.kind);
    EXPECT_FALSE(cache.load("mesh", kSources));
    ASSERT_EQ(log_.lines().size(), 1u);
    EXPECT_NE(log_.lines()[0].text.find("building the program again"), std::string::npos);
    bool stored = cache.store("mesh", kSources, sample());
    // A folder is not replaced (it may hold anything); the rest are.
    EXPECT_EQ(stored, c.kind != test::SpecialFile::Folder);
    if (stored) EXPECT_TRUE(cache.load("mesh", kSources));
  }
}

TEST_F(ProgramBinaryCacheTest, AFolderThatCannotBeWrittenCostsOneLineAndNothingElse) {
  // A file where the folder should be: nothing can be made inside it.
  fs::create_directories(dir_.parent_path());
  writeAll(dir_, "in the way");
  ProgramBinaryCache cache(dir_, kDriver);
  EXPECT_FALSE(cache.store("ui", kSources, sample()));
  EXPECT_EQ(log_.count(LogLevel::Warning), 1);
  EXPECT_FALSE(cache.load("ui", kSources));
  // No folder at all: neither reads nor writes.
  ProgramBinaryCache none({}, kDriver);
  EXPECT_FALSE(none.enabled());
  EXPECT_FALSE(none.store("ui", kSources, sample()));
  EXPECT_FALSE(none.load("ui", kSources));
  EXPECT_EQ(log_.count(LogLevel::Warning), 1);
}

}  // namespace
}  // namespace tw
