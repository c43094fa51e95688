/*
 * Copies, inspects and moves whole SQLite databases. copyFileHelper ties the parts together: it
 * opens the source read only, snapshots it into a temporary sibling, lets the caller adjust that,
 * clears the way at the target and renames the sibling into place. The target is not touched until
 * the snapshot is complete. Throughout, a database is treated as its main file plus its "-wal" and
 * "-shm" side files, since a log left beside the wrong main file would be read as part of it.
 */
#include "core/db_copy.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "base/uuid.h"
#include "core/private_files.h"
#include "core/schema.h"

namespace kestrowan::core {
namespace {

constexpr int kMaxBusyRetries = 500;  // 10 ms apart: gives up after about five seconds
constexpr auto kBusyPause = std::chrono::milliseconds(10);

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DbPtr = std::unique_ptr<sqlite3, DbCloser>;

std::string sideFile(const std::filesystem::path& db_path, const char* suffix) {
  return db_path.string() + suffix;
}

bool removeIfExists(const std::filesystem::path& path);

// Reports whether the path is gone, not whether this call deleted it, so a file that was never
// there counts as success.
bool removeIfExists(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
  return !fileExistsHelper(path);
}

}  // namespace

// The side files are looked for before opening, because reading may create them and the destructor
// must tell those from files that were already there.
ReadOnlyDb::ReadOnlyDb(const std::filesystem::path& path)
    : path_(path), had_wal_(fileExistsHelper(sideFile(path, "-wal"))), had_shm_(fileExistsHelper(sideFile(path, "-shm"))) {
  sqlite3* db = nullptr;
  configureSqlite();
  const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails, and it still has to be closed. A
    // successful open does not prove the file is a database; that may only show at the first
    // query.
    sqlite3_close_v2(db);
    db = nullptr;
  }
  db_ = db;
}

ReadOnlyDb::~ReadOnlyDb() {
  if (db_ != nullptr) sqlite3_close_v2(db_);
  std::error_code ec;
  // Only an empty log is removed: one with content may hold pages that are not in the main file
  // yet. On failure file_size returns a huge value, so a missing log does not pass as empty.
  if (!had_wal_ && std::filesystem::file_size(sideFile(path_, "-wal"), ec) == 0 && !ec) {
    removeIfExists(sideFile(path_, "-wal"));
  }
  if (!had_shm_) removeIfExists(sideFile(path_, "-shm"));
}

bool fileExistsHelper(const std::filesystem::path& path) {
  std::error_code ec;
  // Links are not followed, so a dangling link counts as existing. So does a path that cannot be
  // examined, for instance for lack of permission: a caller never takes "unknown" for "free".
  const auto status = std::filesystem::symlink_status(path, ec);
  if (ec) return ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory;
  return status.type() != std::filesystem::file_type::not_found;
}

bool isLocalDBEmpty(const std::filesystem::path& db_path) {
  if (!fileExistsHelper(db_path)) return true;
  const ReadOnlyDb db(db_path);
  if (!db) return true;
  try {
    Statement stmt = db.connection().prepare("SELECT COUNT(*) FROM local_students");
    return !stmt.step() || stmt.integer(0) == 0;
  } catch (const StoreError&) {
    return true;
  }
}

StoreContent inspectStore(const std::filesystem::path& db_path) {
  if (!fileExistsHelper(db_path)) return StoreContent::kMissing;
  const ReadOnlyDb db(db_path);
  if (!db) return StoreContent::kUnreadable;
  try {
    Connection c = db.connection();
    // One read of the file for all the tables, not one each.
    Transaction read(c, Transaction::Kind::kDeferred);
    Statement tables = c.prepare("SELECT name FROM sqlite_master WHERE type = 'table'");
    std::vector<std::string> present;
    while (tables.step()) {
      if (auto name = tables.optText(0)) present.push_back(std::move(*name));
    }
    for (const auto table : kSchemaTables) {
      // A schema table the file lacks is skipped, so a database with only some of the tables can
      // still be judged.
      if (std::find(present.begin(), present.end(), table) == present.end()) continue;
      // The table name is one of our own constants, never outside input.
      Statement any = c.prepare("SELECT EXISTS (SELECT 1 FROM " + std::string(table) + ")");
      if (!any.step()) return StoreContent::kUnreadable;
      if (any.integer(0) != 0) return StoreContent::kHoldsRecords;
    }
    return StoreContent::kNoRecords;
  } catch (const StoreError&) {
    return StoreContent::kUnreadable;
  }
}

void snapshotDatabase(sqlite3* source, const std::filesystem::path& target, int pages_per_step,
                      const SourceGuard& guard) {
  // Declared before `dest`, so it is destroyed after it: the connection is closed by the time the
  // files are removed. `keep` is set only after a successful close, which makes each earlier exit
  // delete the target.
  struct TargetCleanup {
    const std::filesystem::path& target;
    bool keep = false;
    ~TargetCleanup() {
      if (keep) return;
      std::error_code ec;
      std::filesystem::remove(target, ec);
      std::filesystem::remove(target.string() + "-journal", ec);
    }
  } cleanup{target};

  // Created private first: SQLite would make it (and its journal) readable by everyone.
  createPrivateFile(target);
  sqlite3* raw_target = nullptr;
  configureSqlite();
  const int open_rc = sqlite3_open_v2(target.c_str(), &raw_target,
                                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  DbPtr dest(raw_target);
  if (open_rc != SQLITE_OK) {
    throw std::runtime_error(std::string("open copy: ") + (dest ? sqlite3_errmsg(dest.get()) : sqlite3_errstr(open_rc)));
  }

  sqlite3_backup* backup = nullptr;
  guard([&] { backup = sqlite3_backup_init(dest.get(), "main", source, "main"); });
  // SQLite records a failed backup start in the destination connection, so the message is read
  // from there.
  if (backup == nullptr) throw std::runtime_error(std::string("start copy: ") + sqlite3_errmsg(dest.get()));

  int rc = SQLITE_OK;
  for (int busy = 0;;) {
    // The guard is held for one step at a time and not during the pause below, which lets other
    // users of the source connection in between steps.
    guard([&] { rc = sqlite3_backup_step(backup, pages_per_step); });
    if (rc == SQLITE_DONE) break;
    if (rc == SQLITE_OK) continue;
    // `busy` is not reset by a step that succeeds, so the limit is on the whole copy: 499 pauses
    // of 10 ms, then the 500th busy result ends it.
    if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && ++busy < kMaxBusyRetries) {
      std::this_thread::sleep_for(kBusyPause);
      continue;
    }
    break;
  }
  int finish_rc = SQLITE_OK;
  // Runs after a failed step too: it frees the backup, and the plain sqlite3_close below would
  // refuse a connection with one unfinished. Giving up on a busy source shows only in `rc`, not in
  // this result, so both are checked.
  guard([&] { finish_rc = sqlite3_backup_finish(backup); });
  if (rc != SQLITE_DONE || finish_rc != SQLITE_OK) {
    throw std::runtime_error(std::string("copy: ") + sqlite3_errstr(rc != SQLITE_DONE ? rc : finish_rc));
  }
  const int close_rc = sqlite3_close(dest.release());
  if (close_rc != SQLITE_OK) throw std::runtime_error(std::string("close copy: ") + sqlite3_errstr(close_rc));
  cleanup.keep = true;
}

std::filesystem::path temporarySibling(const std::filesystem::path& path) {
  return path.string() + ".tmp-" + base::newUuid().substr(0, 8);
}

bool removeSideFiles(const std::filesystem::path& db_path) {
  // Both removals run before the results are combined; joined in one && expression, a log that
  // stays would leave the "-shm" file untried.
  const bool wal = removeIfExists(sideFile(db_path, "-wal"));
  const bool shm = removeIfExists(sideFile(db_path, "-shm"));
  return wal && shm;
}

std::optional<std::filesystem::path> setAside(const std::filesystem::path& db_path, std::string_view label) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &local);
  // "store.db" with the label "unreadable" becomes "store_unreadable_<date>_<time>.db", and a
  // second one in the same second gets "_2" before the extension.
  const std::string base = db_path.stem().string() + "_" + std::string(label) + "_" + stamp;
  std::filesystem::path aside;
  for (int n = 1; n < 100; ++n) {
    const std::string name = base + (n == 1 ? "" : "_" + std::to_string(n)) + db_path.extension().string();
    aside = db_path.parent_path() / name;
    if (!fileExistsHelper(aside) && !fileExistsHelper(sideFile(aside, "-wal"))) break;
    // Cleared so that an empty path after the loop means all 99 names were taken.
    aside.clear();
  }
  if (aside.empty()) return std::nullopt;

  std::error_code ec;
  std::filesystem::rename(db_path, aside, ec);
  if (ec) return std::nullopt;
  // The log may hold the newest pages, so it moves with the file; the shared memory is only a cache.
  if (fileExistsHelper(sideFile(db_path, "-wal"))) {
    std::filesystem::rename(sideFile(db_path, "-wal"), sideFile(aside, "-wal"), ec);
    if (ec) {
      // The main file goes back under its old name, so that it is not parted from its log.
      std::error_code back;
      std::filesystem::rename(aside, db_path, back);
      return std::nullopt;
    }
  }
  removeIfExists(sideFile(db_path, "-shm"));
  return aside;
}

std::optional<std::string> copyFileHelper(const std::filesystem::path& src, const std::filesystem::path& dst,
                                          bool keep_old, const SnapshotStep& adjust) {
  const std::filesystem::path temp = temporarySibling(dst);
  try {
    {
      const ReadOnlyDb source(src);
      if (!source) return "open " + src.string();
      // No other code shares this connection, so the guard just runs the step.
      snapshotDatabase(source.get(), temp, -1, [](const std::function<void()>& step) { step(); });
    }
    if (adjust) adjust(temp);
  } catch (const std::exception& e) {
    std::error_code ec;
    // Needed when `adjust` throws: the snapshot was finished and kept by then, and `adjust` may
    // have left side files of its own.
    std::filesystem::remove(temp, ec);
    removeSideFiles(temp);
    return std::string(e.what());
  }

  std::error_code ec;
  if (keep_old && fileExistsHelper(dst) && !setAside(dst, "unreadable")) {
    std::filesystem::remove(temp, ec);
    return "cannot keep " + dst.string() + " aside";
  }
  // Must come before the rename: SQLite would take an old log beside `dst` for the log of the new
  // file.
  if (!removeSideFiles(dst)) {
    std::filesystem::remove(temp, ec);
    return "cannot remove the side files of " + dst.string();
  }
  std::filesystem::rename(temp, dst, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return "rename " + temp.string() + ": " + ec.message();
  }
  return std::nullopt;
}

}  // namespace kestrowan::core
