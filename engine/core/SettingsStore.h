#pragma once
// Values that last from one run of the app to the next: integers, floats and
// text by key. Reads and writes touch memory only; flush() writes the whole
// set to an SQLite file in one transaction, so after a crash the file holds
// either the previous flush or the new one. A file that cannot be read is
// moved aside (never overwritten) and the store starts empty.
//
// The main thread's, but each call is locked: a stop that cannot wait for
// the main thread (a second stop signal) may flush from another thread.
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace tw {

class SettingsStore {
 public:
  SettingsStore() = default;
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // Binds the store to a file and replaces the values in memory with the
  // file's. A missing file, or one that is damaged or not ours (moved aside
  // to "<name>.corrupt-<n>" with one error line), starts empty. Returns false
  // when the file cannot be used at all; the store then lives in memory only.
  bool open(const std::filesystem::path& dbFile);
  // Flushes when there are unwritten changes (unless a flush has just failed
  // on them and said so), then goes back to memory only (the values stay
  // readable).
  void close();
  bool isOpen() const {
    std::lock_guard lock(mutex_);
    return db_ != nullptr;
  }
  const std::filesystem::path& file() const { return file_; }

  // A key holding another type reads as the default.
  int getInt(std::string_view key, int def = 0) const;
  float getFloat(std::string_view key, float def = 0.0f) const;
  std::string getString(std::string_view key, std::string_view def = {}) const;
  void setInt(std::string_view key, int value);
  // NaN cannot be stored (SQLite turns it into NULL); it is refused with a
  // warning and the old value stays.
  void setFloat(std::string_view key, float value);
  void setString(std::string_view key, std::string_view value);

  bool hasKey(std::string_view key) const;
  // Visits every value in key order: fn(key, int | float | const std::string&).
  // fn must not call the store.
  template <class F>
  void visit(F&& fn) const {
    std::lock_guard lock(mutex_);
    for (const auto& entry : values_) {
      std::string_view key = entry.first;
      std::visit([&](const auto& v) { fn(key, v); }, entry.second);
    }
  }
  void deleteKey(std::string_view key);
  void deleteAll();

  // Writes every value in one transaction. On failure: one error line, false,
  // and the values stay in memory (still unflushed). True without a file.
  bool flush();
  // flush() from any thread, giving up (false) when another call holds the
  // store past `deadline`.
  bool flushBefore(std::chrono::steady_clock::time_point deadline);
  bool dirty() const {
    std::lock_guard lock(mutex_);
    return dirty_;
  }

 private:
  using Value = std::variant<int, float, std::string>;
  enum class LoadResult { Loaded, Damaged, Unusable };

  bool flushLocked();
  LoadResult load(std::string* why);
  bool createSchema(std::string* why);
  bool moveAside(std::filesystem::path* aside, std::string* why);
  void closeDb();
  template <class T, class V>
  void put(std::string_view key, V&& value);

  mutable std::timed_mutex mutex_;
  std::map<std::string, Value, std::less<>> values_;
  bool dirty_ = false;
  bool flushFailed_ = false;  // the last flush failed and nothing changed since
  std::filesystem::path file_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
};

}  // namespace tw
