#pragma once
// Whole-database copies made through SQLite (so a source's write-ahead log is included), written
// to a temporary file and renamed into place, and the tests that decide whether a copy is wanted.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/store.h"

struct sqlite3;

namespace kestrowan::core {

// An existing database, opened read only: looking at a copy or at the store never changes it (a
// writing connection would fold or delete a leftover log when it closes). The empty side files
// that reading a WAL database creates are removed again when it is closed.
class ReadOnlyDb {
 public:
  explicit ReadOnlyDb(const std::filesystem::path& path);
  ~ReadOnlyDb();
  ReadOnlyDb(const ReadOnlyDb&) = delete;
  ReadOnlyDb& operator=(const ReadOnlyDb&) = delete;

  sqlite3* get() const { return db_; }
  // For reading through Statement; only valid while this object lives and when it opened.
  Connection connection() const { return Connection(db_); }
  explicit operator bool() const { return db_ != nullptr; }

 private:
  std::filesystem::path path_;
  bool had_wal_;
  bool had_shm_;
  sqlite3* db_ = nullptr;
};

// True unless testing the path reports that it does not exist.
bool fileExistsHelper(const std::filesystem::path& path);

// True when the database does not exist, cannot be opened, has no readable local_students or
// counts no students there. Uses a short-lived connection of its own.
bool isLocalDBEmpty(const std::filesystem::path& db_path);

enum class StoreContent {
  kMissing,       // no file
  kUnreadable,    // not a database, or a query on it fails
  kNoRecords,     // a database whose schema tables hold no row
  kHoldsRecords,  // at least one row in one of the schema tables
};
StoreContent inspectStore(const std::filesystem::path& db_path);

// Runs a step of a copy while the caller holds whatever guards the source connection.
using SourceGuard = std::function<void(const std::function<void()>&)>;

// Copies the main database of `source` into a new file `target` (which must not exist yet),
// `pages_per_step` pages at a time (-1: all at once), each step run inside `guard`.
// Throws std::runtime_error; a partly written target is removed.
void snapshotDatabase(sqlite3* source, const std::filesystem::path& target, int pages_per_step,
                      const SourceGuard& guard);

// A fresh name beside `path` for a temporary file.
std::filesystem::path temporarySibling(const std::filesystem::path& path);

// Removes the write-ahead-log and shared-memory side files of a database; false when one stays.
bool removeSideFiles(const std::filesystem::path& db_path);

// Moves a database and its write-ahead log aside under a dated name in its folder; the new path.
std::optional<std::filesystem::path> setAside(const std::filesystem::path& db_path, std::string_view label);

// Works on the snapshot before it takes the target's name; throws std::runtime_error.
using SnapshotStep = std::function<void(const std::filesystem::path& snapshot)>;

// Copies the database `src` over `dst`: snapshot into a temporary file beside `dst`, `adjust` it
// when given, remove the side files of `dst`, rename. With `keep_old`, `dst` is first set aside
// instead of being lost. Returns the error text; on failure `dst` is as it was.
std::optional<std::string> copyFileHelper(const std::filesystem::path& src, const std::filesystem::path& dst,
                                          bool keep_old = false, const SnapshotStep& adjust = {});

}  // namespace kestrowan::core
