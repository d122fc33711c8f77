// Stop signals in a child process of their own: the first is only noted, a
// second ends the process at once, but only after the store is written out,
// and never later than the bound when the store cannot be written.
#include "engine/platform/StopSignals.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "engine/core/SettingsStore.h"
#include "support/EngineFixture.h"

namespace tw {
namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The child's status, or -1 when it is still running after `limit` (then
// killed).
int waitFor(pid_t pid, std::chrono::seconds limit) {
  const auto end = Clock::now() + limit;
  int status = 0;
  while (Clock::now() < end) {
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

// A child that sets `score` to `value` in memory, then gets two stop
// signals while its main thread never comes back to its loop. With
// `between`, the parent's step runs once the child's store is open.
pid_t childWithTwoSignals(const fs::path& db, int sig, int value,
                          const std::function<void()>& between = {}) {
  int toParent[2], toChild[2];
  if (pipe(toParent) != 0 || pipe(toChild) != 0) return -1;
  pid_t pid = fork();
  char byte = 0;
  if (pid != 0) {
    close(toParent[1]);
    close(toChild[0]);
    if (pid > 0 && read(toParent[0], &byte, 1) == 1 && between) between();
    if (write(toChild[1], &byte, 1) != 1) {
    }
    close(toParent[0]);
    close(toChild[1]);
    return pid;
  }
  StopSignals::install();
  SettingsStore store;
  store.open(db);
  store.setInt("score", value);
  StopSignals::guardStore(&store);
  if (write(toParent[1], &byte, 1) != 1 || read(toChild[0], &byte, 1) != 1) _exit(11);
  raise(sig);
  if (!StopSignals::requested()) _exit(10);
  raise(sig);
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

int storedScore(const fs::path& db) {
  SettingsStore store;
  store.open(db);
  return store.getInt("score");
}

TEST(StopSignals, ASecondSignalEndsByItAfterTheStoreIsWritten) {
  const fs::path dir = test::makeTempDir();
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    const fs::path db = dir / ("prefs-" + std::to_string(sig) + ".db");
    {
      SettingsStore before;
      before.open(db);
      before.setInt("score", 1);
      ASSERT_TRUE(before.flush());
    }
    int status = waitFor(childWithTwoSignals(db, sig, 100 + sig), std::chrono::seconds(20));
    ASSERT_NE(status, -1) << "signal " << sig << ": the second one did not end the process";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig)
        << "signal " << sig << ", status " << status;
    EXPECT_EQ(storedScore(db), 100 + sig) << "signal " << sig;
  }
  fs::remove_all(dir);
}

TEST(StopSignals, TheLastFlushIsBoundedWhenTheStoreCannotBeWritten) {
  const fs::path dir = test::makeTempDir();
  const fs::path db = dir / "prefs.db";
  {
    SettingsStore before;
    before.open(db);
    before.setInt("score", 1);
    ASSERT_TRUE(before.flush());
  }
  // Another program holds the file's write lock for longer than the bound.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
  int locked = -1;
  Clock::time_point start;
  pid_t pid = childWithTwoSignals(db, SIGTERM, 7, [&] {
    locked = sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    start = Clock::now();
  });
  int status = waitFor(pid, std::chrono::seconds(20));
  EXPECT_EQ(locked, SQLITE_OK);
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  ASSERT_NE(status, -1);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_LT(took, StopSignals::kLastFlushSeconds + 2);
  EXPECT_EQ(storedScore(db), 1);  // the old value, whole
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tw
