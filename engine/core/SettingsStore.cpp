#include "engine/core/SettingsStore.h"

#include <sqlite3.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>
#include <vector>

#include "engine/core/Log.h"

namespace tw {
namespace {

// Marks the file as ours in the SQLite header ("TwSt"), so another program's
// database is never mistaken for settings.
constexpr int kApplicationId = 0x54775374;
// Stored in the file's user_version. load() treats a different number as damage and the file is
// moved aside, so raising this needs a step in load() that converts the old layout if existing
// settings are to survive.
constexpr int kSchemaVersion = 1;
// How long SQLite keeps retrying a locked file before it reports busy; the calling thread is
// blocked meanwhile.
constexpr int kBusyTimeoutMs = 2000;

// Extended codes carry the primary code in their low byte: SQLITE_CORRUPT_VTAB is 267, and 267 &
// 0xff is 11, SQLITE_CORRUPT. Locking, permission and I/O errors are not damage, so they do not
// cause the file to be renamed.
bool isDamageCode(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Log lines stay one line even when SQLite's text spans several.
std::string oneLine(std::string text) {
  // The cast keeps UTF-8 bytes from 0x80 up from comparing as negative where char is signed, which
  // would turn them into spaces.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return text;
}

std::string describe(sqlite3* db, int rc) {
  // The handle can be null when opening failed for lack of memory; the text then comes from the
  // code alone.
  std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  if (text.empty()) text = sqlite3_errstr(rc);
  return oneLine(std::move(text));
}

// Runs a statement that returns at most one row and reads its first column.
int queryInt(sqlite3* db, const char* sql, long long* out) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
      *out = sqlite3_column_int64(stmt, 0);
      rc = SQLITE_OK;
    } else if (rc == SQLITE_DONE) {
      *out = 0;
      rc = SQLITE_OK;
    }
  }
  // Finalizing a null statement, as left by a failed prepare, does nothing. The step error is
  // already in rc.
  sqlite3_finalize(stmt);
  return rc;
}

int queryTexts(sqlite3* db, const char* sql, std::vector<std::string>* out) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  // rc carries the loop: a row sets it back to OK to continue, and anything else ends the loop
  // with the final code.
  while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(stmt, 0);
    out->emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    rc = SQLITE_OK;
  }
  sqlite3_finalize(stmt);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Appends to the full name and keeps the extension, as SQLite does for its side files: "a.db" with
// "-journal" gives "a.db-journal".
std::string withSuffix(const std::filesystem::path& p, std::string_view suffix) {
  std::string s = p.string();
  s += suffix;
  return s;
}

}  // namespace

SettingsStore::~SettingsStore() {
  close();
}

bool SettingsStore::open(const std::filesystem::path& dbFile) {
  close();
  std::lock_guard lock(mutex_);
  values_.clear();
  dirty_ = false;
  file_ = dbFile;
  const std::string name = dbFile.string();

  std::error_code ec;
  if (dbFile.has_parent_path()) std::filesystem::create_directories(dbFile.parent_path(), ec);
  if (ec) {
    Log::error("SettingsStore: cannot create the folder of " + name + ": " + ec.message() +
               "; settings stay in memory only");
    return false;
  }

  std::string why;
  switch (load(&why)) {
    case LoadResult::Loaded:
      return true;
    case LoadResult::Unusable:
      closeDb();
      values_.clear();
      Log::error("SettingsStore: cannot open " + name + ": " + why +
                 "; settings stay in memory only");
      return false;
    case LoadResult::Damaged:
      break;
  }

  closeDb();
  values_.clear();
  std::filesystem::path aside;
  std::string moveWhy;
  if (!moveAside(&aside, &moveWhy)) {
    Log::error("SettingsStore: " + name + " is unreadable (" + why +
               ") and could not be moved aside (" + moveWhy + "); settings stay in memory only");
    return false;
  }
  std::string freshWhy;
  if (load(&freshWhy) != LoadResult::Loaded) {
    closeDb();
    values_.clear();
    Log::error("SettingsStore: " + name + " is unreadable (" + why + "); kept it as " +
               aside.string() + " but cannot start a new file (" + freshWhy +
               "); settings stay in memory only");
    return false;
  }
  Log::error("SettingsStore: " + name + " is unreadable (" + why + "); kept it as " +
             aside.string() + " and started with empty settings");
  return true;
}

// Leaves db_ open on failure, so the caller must run closeDb() after a result other than Loaded;
// SQLite usually hands out a handle even when opening fails.
SettingsStore::LoadResult SettingsStore::load(std::string* why) {
  int rc =
      sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    *why = describe(db_, rc);
    return LoadResult::Unusable;
  }
  // From here on rc values may be extended codes, which is why isDamageCode() masks them.
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);

  auto fail = [&](int code) {
    *why = describe(db_, code);
    return isDamageCode(code) ? LoadResult::Damaged : LoadResult::Unusable;
  };

  // The first read of the header is where a file that is not a database
  // shows; a hot journal left by a crash is rolled back here too.
  long long objects = 0;
  rc = queryInt(db_, "SELECT count(*) FROM sqlite_schema", &objects);
  if (rc != SQLITE_OK) return fail(rc);

  // A rollback journal with full syncs: each commit is atomic and durable,
  // and the store stays one file between runs.
  rc = sqlite3_exec(db_,
                    "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; "
                    "PRAGMA cell_size_check=ON;",
                    nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) return fail(rc);

  std::vector<std::string> problems;
  // The argument 1 ends the check at the first problem; a sound file answers with the single row
  // "ok". The check reads through the database, so opening takes longer as the file grows.
  rc = queryTexts(db_, "PRAGMA integrity_check(1)", &problems);
  if (rc != SQLITE_OK) return fail(rc);
  if (problems.empty() || problems.front() != "ok") {
    *why = "failed integrity check: " +
           oneLine(problems.empty() ? std::string("no answer") : problems.front());
    return LoadResult::Damaged;
  }

  long long appId = 0, version = 0;
  if ((rc = queryInt(db_, "PRAGMA application_id", &appId)) != SQLITE_OK) return fail(rc);
  if ((rc = queryInt(db_, "PRAGMA user_version", &version)) != SQLITE_OK) return fail(rc);

  // A newly created or zero-length file has no objects and both numbers at 0. A database with
  // tables but application id 0 goes to the other branch and is rejected there.
  if (objects == 0 && appId == 0 && version == 0) {
    // A failure here is a write problem, not damage, so the file is not moved aside.
    if (!createSchema(why)) return LoadResult::Unusable;
  } else {
    if (appId != kApplicationId) {
      *why = "not a settings store";
      return LoadResult::Damaged;
    }
    if (version != kSchemaVersion) {
      *why = "unknown layout version " + std::to_string(version);
      return LoadResult::Damaged;
    }
    std::vector<std::string> columns;
    rc = queryTexts(db_, "SELECT name FROM pragma_table_info('settings') ORDER BY cid", &columns);
    if (rc != SQLITE_OK) return fail(rc);
    // A missing table yields an empty list, so it fails this comparison too.
    if (columns != std::vector<std::string>{"key", "value"}) {
      *why = "unexpected table layout";
      return LoadResult::Damaged;
    }

    sqlite3_stmt* select = nullptr;
    rc = sqlite3_prepare_v2(db_, "SELECT key, value FROM settings", -1, &select, nullptr);
    int skipped = 0;
    while (rc == SQLITE_OK && (rc = sqlite3_step(select)) == SQLITE_ROW) {
      rc = SQLITE_OK;
      // SQLite columns can hold values of other types than declared, so the key type is checked
      // row by row.
      if (sqlite3_column_type(select, 0) != SQLITE_TEXT) {
        ++skipped;
        continue;
      }
      std::string key(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)),
                      static_cast<size_t>(sqlite3_column_bytes(select, 0)));
      switch (sqlite3_column_type(select, 1)) {
        case SQLITE_INTEGER: {
          sqlite3_int64 v = sqlite3_column_int64(select, 1);
          // SQLite integers have 64 bits: 3000000000 does not fit a 32-bit int and is skipped
          // instead of being cut down to another number.
          if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
            ++skipped;
            break;
          }
          values_.insert_or_assign(std::move(key), Value(static_cast<int>(v)));
          break;
        }
        case SQLITE_FLOAT:
          // flush() widened a float to double, so narrowing it again gives back the same value.
          values_.insert_or_assign(std::move(key),
                                   Value(static_cast<float>(sqlite3_column_double(select, 1))));
          break;
        case SQLITE_TEXT: {
          const char* text = reinterpret_cast<const char*>(sqlite3_column_text(select, 1));
          values_.insert_or_assign(
              std::move(key),
              Value(std::string(text, static_cast<size_t>(sqlite3_column_bytes(select, 1)))));
          break;
        }
        default:
          ++skipped;
          break;
      }
    }
    sqlite3_finalize(select);
    // Only SQLITE_DONE means that all rows were seen. A failed prepare also ends up here, and a
    // partly filled map is emptied before reporting.
    if (rc != SQLITE_DONE) {
      values_.clear();
      return fail(rc);
    }
    // Skipped rows are absent from the map, so the next flush that writes removes them from the
    // file.
    if (skipped > 0) {
      Log::warning("SettingsStore: " + file_.string() + ": skipped " + std::to_string(skipped) +
                   " unreadable entries");
    }
  }

  // Prepared once and reused for each row of each flush. The table has to exist by now, and
  // closeDb() finalizes the statement before it closes the database.
  rc = sqlite3_prepare_v3(db_, "INSERT INTO settings(key, value) VALUES(?1, ?2)", -1,
                          SQLITE_PREPARE_PERSISTENT, &insert_, nullptr);
  if (rc != SQLITE_OK) {
    values_.clear();
    return fail(rc);
  }
  return LoadResult::Loaded;
}

bool SettingsStore::createSchema(std::string* why) {
  // The table and both header numbers are committed together, so an interruption leaves the file
  // still looking new and the next open creates the schema again. The value column has no declared
  // type, so SQLite keeps what was bound: 1.0 stays a float and does not come back as an integer.
  const std::string sql =
      "BEGIN IMMEDIATE;"
      "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID;"
      "PRAGMA application_id=" +
      std::to_string(kApplicationId) + ";PRAGMA user_version=" + std::to_string(kSchemaVersion) +
      ";COMMIT;";
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    *why = describe(db_, rc);
    // Some errors make SQLite roll back by itself; autocommit is off only while a transaction is
    // still open.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  return true;
}

bool SettingsStore::moveAside(std::filesystem::path* aside, std::string* why) {
  std::error_code ec;
  for (int n = 1; n < 10000; ++n) {
    std::filesystem::path candidate = withSuffix(file_, ".corrupt-" + std::to_string(n));
    // symlink_status does not follow links, so even a dangling link counts as taken. Files kept
    // earlier are not overwritten: with ".corrupt-1" present, ".corrupt-2" is tried.
    if (std::filesystem::exists(std::filesystem::symlink_status(candidate, ec))) continue;
    std::filesystem::rename(file_, candidate, ec);
    if (ec) {
      *why = ec.message();
      return false;
    }
    // A journal left beside the damaged file belongs to it; left in place it
    // would be replayed into the new file.
    for (const char* sidecar : {"-journal", "-wal", "-shm"}) {
      std::filesystem::path from = withSuffix(file_, sidecar);
      if (!std::filesystem::exists(std::filesystem::symlink_status(from, ec))) continue;
      std::filesystem::rename(from, withSuffix(candidate, sidecar), ec);
      // Giving up here keeps open() from creating a new database next to a journal that belongs to
      // the old one.
      if (ec) {
        *why = "cannot move " + from.string() + ": " + ec.message();
        return false;
      }
    }
    *aside = candidate;
    return true;
  }
  *why = "too many files kept aside already";
  return false;
}

void SettingsStore::close() {
  std::lock_guard lock(mutex_);
  if (!db_) return;
  // A flush that failed with nothing written since has said so already.
  if (dirty_ && !flushFailed_) flushLocked();
  closeDb();
}

// Discards the connection without flushing, which open() relies on after a failed load. The
// statement goes first because it belongs to the connection.
void SettingsStore::closeDb() {
  sqlite3_finalize(insert_);
  insert_ = nullptr;
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

bool SettingsStore::flush() {
  std::lock_guard lock(mutex_);
  return flushLocked();
}

bool SettingsStore::flushBefore(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_, deadline);
  return lock.owns_lock() && flushLocked();
}

bool SettingsStore::flushLocked() {
  if (!db_ || !dirty_) return true;

  int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE; DELETE FROM settings;", nullptr, nullptr, nullptr);
  for (auto it = values_.begin(); rc == SQLITE_OK && it != values_.end(); ++it) {
    const auto& [key, value] = *it;
    sqlite3_bind_text(insert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (const int* i = std::get_if<int>(&value)) {
      sqlite3_bind_int(insert_, 2, *i);
    } else if (const float* f = std::get_if<float>(&value)) {
      sqlite3_bind_double(insert_, 2, *f);
    } else {
      const std::string& s = std::get<std::string>(value);
      sqlite3_bind_text(insert_, 2, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
    }
    rc = sqlite3_step(insert_);
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
    sqlite3_reset(insert_);
  }
  sqlite3_clear_bindings(insert_);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    std::string why = describe(db_, rc);
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    Log::error("SettingsStore: cannot write " + file_.string() + ": " + why +
               "; the values stay in memory");
    flushFailed_ = true;
    return false;
  }
  dirty_ = false;
  flushFailed_ = false;
  return true;
}

// Marks the store dirty only on a real change, so setting the same value repeatedly causes no
// write. T is the type stored, V the type passed in: a string_view is built into a std::string in
// place.
template <class T, class V>
void SettingsStore::put(std::string_view key, V&& value) {
  auto it = values_.find(key);
  if (it == values_.end()) {
    values_.emplace(std::string(key), Value(std::in_place_type<T>, std::forward<V>(value)));
    dirty_ = true;
    flushFailed_ = false;
    return;
  }
  if (T* current = std::get_if<T>(&it->second)) {
    bool same;
    // Floats are compared by their bits, because 0.0 == -0.0 is true and a change of sign would
    // otherwise be lost.
    if constexpr (std::is_same_v<T, float>)
      same = std::bit_cast<std::uint32_t>(*current) == std::bit_cast<std::uint32_t>(value);
    else
      same = *current == value;
    if (same) return;
    *current = std::forward<V>(value);
  } else {
    // The last setter decides the type: setInt() on a key that held a string replaces the string.
    it->second.template emplace<T>(std::forward<V>(value));
  }
  dirty_ = true;
  // A new change lets close() try to write again after an earlier failure.
  flushFailed_ = false;
}

void SettingsStore::setInt(std::string_view key, int value) {
  std::lock_guard lock(mutex_);
  put<int>(key, value);
}

void SettingsStore::setFloat(std::string_view key, float value) {
  if (std::isnan(value)) {
    Log::warning("SettingsStore: refused NaN for \"" + std::string(key) + "\"");
    return;
  }
  std::lock_guard lock(mutex_);
  put<float>(key, value);
}

void SettingsStore::setString(std::string_view key, std::string_view value) {
  std::lock_guard lock(mutex_);
  put<std::string>(key, value);
}

int SettingsStore::getInt(std::string_view key, int def) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return def;
  const int* v = std::get_if<int>(&it->second);
  return v ? *v : def;
}

float SettingsStore::getFloat(std::string_view key, float def) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return def;
  const float* v = std::get_if<float>(&it->second);
  return v ? *v : def;
}

std::string SettingsStore::getString(std::string_view key, std::string_view def) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it != values_.end())
    if (const std::string* v = std::get_if<std::string>(&it->second)) return *v;
  return std::string(def);
}

bool SettingsStore::hasKey(std::string_view key) const {
  std::lock_guard lock(mutex_);
  return values_.find(key) != values_.end();
}

void SettingsStore::deleteKey(std::string_view key) {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return;
  values_.erase(it);
  dirty_ = true;
  flushFailed_ = false;
}

void SettingsStore::deleteAll() {
  std::lock_guard lock(mutex_);
  if (values_.empty()) return;
  values_.clear();
  dirty_ = true;
  flushFailed_ = false;
}

}  // namespace tw
