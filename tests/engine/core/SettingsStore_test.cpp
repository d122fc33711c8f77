/*
 * Checks a typed key-value store that keeps its values in memory and writes them to an SQLite file
 * when flushed or closed. The tests work in a scratch folder of their own and mostly follow one
 * path: open a file, set values, flush or close, then open again and compare. Others hand the
 * store a file that is damaged, foreign or impossible to open and look at what it logs, what it
 * keeps aside and whether it still works. The last one kills a writing process again and again to
 * show that a flush is all or nothing. LogCapture is created just before the step whose log lines
 * matter, so that earlier lines do not count.
 */
#include "engine/core/SettingsStore.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <thread>

#include "engine/core/Log.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Reads in binary mode, so the result can be compared byte for byte. A file that cannot be opened
// gives an empty string.
std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The ASSERT macros return from this helper only. After a failure the calling test is marked as
// failed but carries on.
void runSql(const fs::path& p, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// Gives bare names without the folder, sorted because directory iteration has no fixed order.
std::vector<fs::path> filesIn(const fs::path& dir) {
  std::vector<fs::path> out;
  for (auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info->name();
    std::replace(name.begin(), name.end(), '/', '_');  // parameterised names have one
    // The process id keeps test processes that run at the same time apart; the test name does so
    // within one process.
    dir_ =
        fs::path(::testing::TempDir()) / ("tw_settings_" + std::to_string(getpid()) + "_" + name);
    // Process ids are reused, so a folder left by an earlier run that was cut short may still be
    // here.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    file_ = dir_ / "prefs.db";
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
  fs::path file_;
};

TEST_F(SettingsStoreTest, ValuesSurviveReopen) {
  // The explicit length keeps all four bytes; without it the string would end at the zero byte and
  // hold just "a".
  const std::string binary("a\0b\xff", 4);
  {
    SettingsStore s;
    ASSERT_TRUE(s.open(file_));
    s.setInt("score", 1200);
    s.setInt("min", INT_MIN);
    s.setInt("max", INT_MAX);
    s.setFloat("volume", 0.25f);
    s.setFloat("neg", -1e30f);
    s.setString("name", "Qenmara \xc3\xa9");
    s.setString("bytes", binary);
    s.setString("", "empty key");
    s.setInt("gone", 5);
    ASSERT_TRUE(s.flush());
    // The delete and the new score come after the flush, so the file still holds the old state
    // when the store closes. A removal has to be carried over just like a changed value.
    s.deleteKey("gone");
    s.setInt("score", 1300);
    // No flush: closing (here the destructor) must write what is pending.
  }
  SettingsStore s;
  ASSERT_TRUE(s.open(file_));
  EXPECT_EQ(s.getInt("score"), 1300);
  EXPECT_EQ(s.getInt("min"), INT_MIN);
  EXPECT_EQ(s.getInt("max"), INT_MAX);
  EXPECT_EQ(s.getFloat("volume"), 0.25f);
  EXPECT_EQ(s.getFloat("neg"), -1e30f);
  EXPECT_EQ(s.getString("name"), "Qenmara \xc3\xa9");
  EXPECT_EQ(s.getString("bytes"), binary);
  EXPECT_EQ(s.getString(""), "empty key");
  EXPECT_FALSE(s.hasKey("gone"));
  // Loading and reading must not mark anything as changed.
  EXPECT_FALSE(s.dirty());

  s.deleteAll();
  s.close();
  // Opening the same object again reads from the file, so a missing score shows that the deletion
  // got there and not just into memory.
  ASSERT_TRUE(s.open(file_));
  EXPECT_FALSE(s.hasKey("score"));
}

TEST_F(SettingsStoreTest, MissingOrOtherTypeReadsDefault) {
  SettingsStore s;
  // The store has not been opened at this point: reads work without a file and give the caller's
  // default, or zero.
  EXPECT_EQ(s.getInt("never"), 0);
  EXPECT_EQ(s.getInt("never", 7), 7);
  EXPECT_EQ(s.getFloat("never"), 0.0f);
  EXPECT_EQ(s.getString("never", "x"), "x");
  EXPECT_FALSE(s.hasKey("never"));

  s.setString("k", "12");
  // Values are not converted between types: the string "12" does not read as the integer 12.
  EXPECT_EQ(s.getInt("k", -1), -1);
  EXPECT_EQ(s.getFloat("k", 2.5f), 2.5f);
  s.setInt("k", 3);  // a write of another type replaces the value
  EXPECT_EQ(s.getInt("k"), 3);
  EXPECT_EQ(s.getString("k", "none"), "none");
}

TEST_F(SettingsStoreTest, WithoutFileLivesInMemory) {
  SettingsStore s;
  s.setInt("a", 1);
  // With no file there is nothing that could fail to be written, so flush reports success. Closing
  // does not drop the values either.
  EXPECT_TRUE(s.flush());
  EXPECT_EQ(s.getInt("a"), 1);
  s.close();
  EXPECT_EQ(s.getInt("a"), 1);
  EXPECT_TRUE(filesIn(dir_).empty());
}

TEST_F(SettingsStoreTest, FreshInstallMakesFoldersQuietly) {
  LogCapture log;
  fs::path nested = dir_ / "a" / "b" / "prefs.db";
  SettingsStore s;
  ASSERT_TRUE(s.open(nested));
  EXPECT_FALSE(s.hasKey("score"));
  s.setInt("score", 9);
  ASSERT_TRUE(s.flush());
  s.close();
  // Neither the missing folders nor the missing file may produce a log line of any level, since a
  // first start is no fault.
  EXPECT_TRUE(log.lines().empty());
  SettingsStore again;
  ASSERT_TRUE(again.open(nested));
  EXPECT_EQ(again.getInt("score"), 9);
}

TEST_F(SettingsStoreTest, EmptyFileIsAFreshInstall) {
  // SQLite takes a file of zero bytes for a new, empty database, so this must not be treated as
  // damage.
  writeBytes(file_, "");
  LogCapture log;
  SettingsStore s;
  ASSERT_TRUE(s.open(file_));
  EXPECT_EQ(log.count(LogLevel::Error), 0);
  s.setInt("x", 1);
  EXPECT_TRUE(s.flush());
}

TEST_F(SettingsStoreTest, SettingAnEqualValueLeavesNothingToWrite) {
  SettingsStore s;
  ASSERT_TRUE(s.open(file_));
  s.setInt("a", 1);
  s.setFloat("f", 0.5f);
  ASSERT_TRUE(s.flush());
  // Writing the value a key already has, or deleting a key that does not exist, must leave the
  // store clean. Only the sign change further down makes it dirty.
  s.setInt("a", 1);
  s.setFloat("f", 0.5f);
  s.deleteKey("missing");
  EXPECT_FALSE(s.dirty());
  s.setFloat("f", -0.5f);
  EXPECT_TRUE(s.dirty());
}

TEST_F(SettingsStoreTest, NaNIsRefused) {
  LogCapture log;
  SettingsStore s;
  ASSERT_TRUE(s.open(file_));
  s.setFloat("f", 1.5f);
  s.setFloat("f", std::numeric_limits<float>::quiet_NaN());
  // The refused write leaves the earlier 1.5 in place instead of removing the key.
  EXPECT_EQ(s.getFloat("f"), 1.5f);
  EXPECT_EQ(log.count(LogLevel::Warning), 1);
  EXPECT_TRUE(s.flush());
}

// Writes a real store with enough rows to span several pages.
void makeBigStore(const fs::path& p) {
  SettingsStore s;
  ASSERT_TRUE(s.open(p));
  // The values alone come to 2000 × 40 = 80,000 bytes. The store closes at the end of this
  // function, so callers damage a finished file that nobody has open.
  for (int i = 0; i < 2000; ++i) s.setString("key" + std::to_string(i), std::string(40, 'v'));
  ASSERT_TRUE(s.flush());
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
// make creates the file at the given path from nothing.
struct DamageCase {
  const char* name;
  std::function<void(const fs::path&)> make;
};

class SettingsStoreDamaged : public SettingsStoreTest,
                             public ::testing::WithParamInterface<DamageCase> {};

TEST_P(SettingsStoreDamaged, StartsEmptyAndKeepsTheFileAside) {
  GetParam().make(file_);
  ASSERT_TRUE(fs::exists(file_));
  const std::string original = readBytes(file_);

  LogCapture log;
  {
    SettingsStore s;
    EXPECT_TRUE(s.open(file_));
    // Several cases start from the big store, which does contain key1, and one foreign table holds
    // a score of 1. Finding neither shows that nothing was taken over from the rejected file.
    EXPECT_FALSE(s.hasKey("key1"));
    EXPECT_EQ(s.getInt("score"), 0);
    ASSERT_EQ(log.count(LogLevel::Error), 1);
    EXPECT_TRUE(log.contains(file_.string()));
    // The whole report has to fit on a single line, even if the underlying error text does not.
    EXPECT_EQ(log.lines().back().text.find('\n'), std::string::npos);

    const fs::path aside = dir_ / "prefs.db.corrupt-1";
    ASSERT_TRUE(fs::exists(aside));
    EXPECT_EQ(readBytes(aside), original);

    s.setInt("score", 42);
    EXPECT_TRUE(s.flush());
  }
  SettingsStore s;
  ASSERT_TRUE(s.open(file_));
  EXPECT_EQ(s.getInt("score"), 42);
  // The count is still 1, so the replacement file opened without complaint.
  EXPECT_EQ(log.count(LogLevel::Error), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsStoreDamaged,
    ::testing::Values(DamageCase{"Garbage",
                                 [](const fs::path& p) {
                                   std::string bytes;
                                   // The fixed seed gives the same 10,000 bytes on every run, so a
                                   // failure can be repeated.
                                   std::mt19937 rng(7);
                                   for (int i = 0; i < 10000; ++i)
                                     bytes.push_back(static_cast<char>(rng()));
                                   writeBytes(p, bytes);
                                 }},
                      DamageCase{"ShortText",
                                 [](const fs::path& p) { writeBytes(p, "score=5\n"); }},
                      DamageCase{"TruncatedDatabase",
                                 [](const fs::path& p) {
                                   makeBigStore(p);
                                   // The header at the front survives, but half of the pages it
                                   // accounts for are gone.
                                   fs::resize_file(p, fs::file_size(p) / 2);
                                 }},
                      DamageCase{"TruncatedHeader",
                                 [](const fs::path& p) {
                                   makeBigStore(p);
                                   // An SQLite header is 100 bytes long, so 60 bytes cut it off in
                                   // the middle.
                                   fs::resize_file(p, 60);
                                 }},
                      DamageCase{"ScribbledPages",
                                 [](const fs::path& p) {
                                   makeBigStore(p);
                                   std::string bytes = readBytes(p);
                                   // The first 4096 × 3 = 12,288 bytes stay as they were, so the
                                   // start of the file still looks right and the damage shows only
                                   // further in. XOR with a nonzero value changes each byte it
                                   // touches.
                                   for (size_t i = 4096 * 3; i < bytes.size(); i += 97)
                                     bytes[i] ^= 0x5a;
                                   writeBytes(p, bytes);
                                 }},
                      DamageCase{"ForeignDatabase",
                                 [](const fs::path& p) {
                                   runSql(p,
                                          "CREATE TABLE scores(player TEXT, points INT);"
                                          "INSERT INTO scores VALUES('a', 1);");
                                 }},
                      DamageCase{"ForeignTableOfTheSameName",
                                 [](const fs::path& p) {
                                   runSql(p,
                                          "CREATE TABLE settings(k, v, extra);"
                                          "INSERT INTO settings VALUES('score', 1, 2);");
                                 }},
                      DamageCase{"OurIdWrongLayout",
                                 [](const fs::path& p) {
                                   runSql(
                                       p,
                                       "CREATE TABLE settings(name TEXT, v);"
                                       "PRAGMA application_id=1417106292; PRAGMA user_version=1;");
                                 }},
                      DamageCase{"NewerVersion",
                                 [](const fs::path& p) {
                                   // Nothing is broken in this file. It is set aside whole because
                                   // of its version alone, so its data remains available in the
                                   // kept copy.
                                   makeBigStore(p);
                                   runSql(p, "PRAGMA user_version=7;");
                                 }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsStoreTest, EachDamagedFileIsKeptUnderItsOwnName) {
  LogCapture log;
  for (const char* bytes : {"first damaged file", "second damaged file"}) {
    // The previous store has closed by now, and this overwrites the fresh file it left behind. The
    // second copy must take the next free number and not replace the first.
    writeBytes(file_, bytes);
    SettingsStore s;
    EXPECT_TRUE(s.open(file_));
    s.setInt("x", 1);
  }
  EXPECT_EQ(readBytes(dir_ / "prefs.db.corrupt-1"), "first damaged file");
  EXPECT_EQ(readBytes(dir_ / "prefs.db.corrupt-2"), "second damaged file");
  EXPECT_EQ(log.count(LogLevel::Error), 2);
}

TEST_F(SettingsStoreTest, UnopenablePathFallsBackToMemory) {
  fs::create_directories(file_);  // a folder where the file should be
  LogCapture log;
  SettingsStore s;
  EXPECT_FALSE(s.open(file_));
  EXPECT_EQ(log.count(LogLevel::Error), 1);
  // The folder in the way is left where it is: it is not renamed like a damaged file, and the
  // store goes on in memory.
  EXPECT_TRUE(fs::is_directory(file_));
  EXPECT_FALSE(s.isOpen());
  s.setInt("a", 2);
  EXPECT_TRUE(s.flush());
  EXPECT_EQ(s.getInt("a"), 2);
}

TEST_F(SettingsStoreTest, FailedFlushKeepsTheValues) {
  SettingsStore s;
  ASSERT_TRUE(s.open(file_));
  s.setInt("a", 1);
  ASSERT_TRUE(s.flush());

  // Something else scribbles over the file while the store has it open.
  {
    // Opening for both input and output does not truncate, so the junk replaces the first 8192
    // bytes in place, database header included.
    std::fstream f(file_, std::ios::in | std::ios::out | std::ios::binary);
    const std::string junk(8192, '\x7f');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  LogCapture log;
  s.setInt("b", 2);
  EXPECT_FALSE(s.flush());
  EXPECT_EQ(log.count(LogLevel::Error), 1);
  EXPECT_TRUE(log.contains(file_.string()));
  // The store stays dirty after the failure, so the values still count as unwritten and are not
  // taken for saved.
  EXPECT_TRUE(s.dirty());
  EXPECT_EQ(s.getInt("a"), 1);
  EXPECT_EQ(s.getInt("b"), 2);
}

// A writer killed at random points, over and over, while it flushes every key
// at one generation number. Each restart must read one whole generation.
TEST_F(SettingsStoreTest, KilledWriterLeavesOldOrNewValues) {
  constexpr int kKeys = 400;
  constexpr int kRuns = 60;
  std::vector<std::string> keys;
  for (int k = 0; k < kKeys; ++k) keys.push_back("gen" + std::to_string(k));

  std::mt19937 rng(12345);
  // Delays from 0 to 25 ms let the kill land before the first write, between two flushes or inside
  // one.
  std::uniform_int_distribution<int> delayUs(0, 25000);
  int lastGeneration = 0;
  int killedMidFlush = 0;

  for (int run = 0; run < kRuns; ++run) {
    // The store of the previous run has gone out of scope by now, so the child inherits no open
    // SQLite connection; using one across a fork is not allowed.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      SettingsStore s;
      if (!s.open(file_)) _exit(3);
      // Carries on from the number on disk, so generations keep growing from run to run; the first
      // run starts from 0 and writes 1. The child leaves only through _exit or the kill and so
      // never returns into the test framework.
      int gen = s.getInt(keys[0]);
      for (;;) {
        ++gen;
        for (auto& k : keys) s.setInt(k, gen);
        if (!s.flush()) _exit(4);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer stopped by itself, status " << status;
    // Has to be looked at before the store is opened again, because SQLite then rolls the
    // unfinished transaction back and removes the journal.
    killedMidFlush += fs::exists(dir_ / "prefs.db-journal");

    LogCapture log;
    SettingsStore s;
    ASSERT_TRUE(s.open(file_));
    ASSERT_EQ(log.count(LogLevel::Error), 0) << "run " << run;
    const int gen = s.getInt(keys[0]);
    // A kill before the first commit leaves no keys at all. Then every key has to be missing and
    // gen is 0; a mixture, such as some keys at 7 and others at 8, fails in the loop below.
    const bool none = !s.hasKey(keys[0]);
    for (auto& k : keys) {
      ASSERT_EQ(s.hasKey(k), !none) << "run " << run << " key " << k;
      ASSERT_EQ(s.getInt(k), gen) << "run " << run << " key " << k;
    }
    // Only unflushed generations may be lost, never a committed one.
    ASSERT_GE(gen, lastGeneration) << "run " << run;
    lastGeneration = gen;
  }
  EXPECT_GT(lastGeneration, 0);
  // The journal outlives a kill only inside a transaction: proof that the
  // kills did land mid-flush.
  EXPECT_GT(killedMidFlush, 0);
  // A half-finished flush must be repaired on opening and not be taken for a damaged file.
  for (auto& f : filesIn(dir_)) EXPECT_EQ(f.string().find("corrupt"), std::string::npos) << f;
}

}  // namespace
}  // namespace tw
