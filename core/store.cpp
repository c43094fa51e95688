#include "core/store.h"

#include <sqlite3.h>

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

#include "core/sqlite_mutexes.h"

namespace kestrowan::core {
namespace {

constexpr int kBusyTimeoutMs = 5000;

[[noreturn]] void throwFrom(sqlite3* db, int rc) {
  const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  const int code = db != nullptr ? sqlite3_extended_errcode(db) : rc;
  throw StoreError(message != nullptr ? message : "sqlite error", code);
}

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    throwFrom(db_, rc);
  }
  if (stmt_ == nullptr) throw StoreError("empty statement", SQLITE_MISUSE);
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    sqlite3_finalize(stmt_);
    db_ = std::exchange(other.db_, nullptr);
    stmt_ = std::exchange(other.stmt_, nullptr);
  }
  return *this;
}

void Statement::check(int rc) const {
  if (rc != SQLITE_OK) throwFrom(db_, rc);
}

Statement& Statement::bindText(int index, std::string_view value) {
  check(sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}

Statement& Statement::bindBlob(int index, std::string_view bytes) {
  check(sqlite3_bind_blob64(stmt_, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
  return *this;
}

Statement& Statement::bindColumnOf(int index, const Statement& row, int column) {
  check(sqlite3_bind_value(stmt_, index, sqlite3_column_value(row.stmt_, column)));
  return *this;
}

Statement& Statement::bindInt(int index, int64_t value) {
  check(sqlite3_bind_int64(stmt_, index, value));
  return *this;
}

Statement& Statement::bindReal(int index, double value) {
  check(sqlite3_bind_double(stmt_, index, value));
  return *this;
}

Statement& Statement::bindNull(int index) {
  check(sqlite3_bind_null(stmt_, index));
  return *this;
}

bool Statement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throwFrom(db_, rc);
}

int Statement::run() {
  while (step()) {
  }
  return sqlite3_changes(db_);
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

int Statement::columnCount() const { return sqlite3_column_count(stmt_); }

bool Statement::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

std::string Statement::text(int column) const {
  const auto* p = sqlite3_column_text(stmt_, column);
  if (p == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::string_view Statement::textView(int column) const {
  const auto* p = sqlite3_column_text(stmt_, column);
  if (p == nullptr) return {};
  return {reinterpret_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(stmt_, column))};
}

std::optional<std::string> Statement::optText(int column) const {
  if (isNull(column)) return std::nullopt;
  return text(column);
}

int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

double Statement::real(int column) const { return sqlite3_column_double(stmt_, column); }

std::string Statement::blob(int column) const {
  const void* p = sqlite3_column_blob(stmt_, column);
  if (p == nullptr) return {};
  return std::string(static_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::string_view Statement::blobView(int column) const {
  const void* p = sqlite3_column_blob(stmt_, column);
  if (p == nullptr) return {};
  return {static_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(stmt_, column))};
}

CachedStatement::~CachedStatement() {
  stmt_->reset();
  if (in_use_ != nullptr) *in_use_ = false;
}

CachedStatement StatementCache::take(sqlite3* db, std::string_view sql) {
  // Texts are fixed in the code, so the map stays as small as the places that use it; a bound
  // keeps a text built at run time from growing it for ever.
  constexpr size_t kMaxKept = 64;
  auto it = kept_.find(sql);
  if (it == kept_.end()) {
    if (kept_.size() >= kMaxKept) return CachedStatement(Statement(db, sql));
    it = kept_.emplace(std::string(sql), Kept{Statement(db, sql)}).first;
  }
  // A nested use of the same text while the kept one is stepped gets one of its own.
  if (it->second.in_use) return CachedStatement(Statement(db, sql));
  return CachedStatement(it->second.stmt, it->second.in_use);
}

void Connection::execScript(std::string_view script) {
  const std::string text(script);
  char* error = nullptr;
  const int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    std::string message = error != nullptr ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
    throw StoreError(message, sqlite3_extended_errcode(db_));
  }
}

int64_t Connection::lastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }

Transaction::Transaction(Connection& connection, Kind kind) : connection_(connection) {
  connection_.exec(kind == Kind::kImmediate ? "BEGIN IMMEDIATE" : "BEGIN");
}

Transaction::~Transaction() {
  if (!open_) return;
  try {
    connection_.exec("ROLLBACK");
  } catch (const StoreError&) {
    // SQLite may already have rolled back on its own after an error.
  }
}

void Transaction::commit() {
  connection_.exec("COMMIT");
  open_ = false;
}

void configureSqlite() {
  // SQLite counts every allocation under one lock of the whole process: searches on several
  // connections at once (a long question's counts spread over three) then mostly wait for it.
  // Nothing here reads those counts. Settable only before SQLite starts, so the first open does it.
  static const int configured = [] {
    const int memstatus = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    // Copied by SQLite; refused (and SQLite's own kept) should SQLite have started already.
    sqlite3_mutex_methods methods = adaptiveSqliteMutexes();
    sqlite3_config(SQLITE_CONFIG_MUTEX, &methods);
    return memstatus;
  }();
  (void)configured;
}

std::unique_ptr<Store> Store::open(const std::filesystem::path& path) {
  configureSqlite();
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    throw StoreError(message, rc);
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  return std::make_unique<Store>(PrivateTag{}, db, path);
}

// The read-only connections of one store, each lent to one read at a time.
class ReaderPool {
 public:
  ReaderPool(std::filesystem::path path, size_t count) : path_(std::move(path)), count_(count) {}

  Store* take() {
    std::unique_lock lock(mu_);
    for (;;) {
      // Once closed, no reader opens again; the caller's read then meets the closed store.
      if (closed_) return nullptr;
      if (!free_.empty()) {
        Store* store = free_.back();
        free_.pop_back();
        return store;
      }
      if (opened_ < count_) {
        ++opened_;
        lock.unlock();
        std::unique_ptr<Store> store = openReader();
        lock.lock();
        if (!store) {
          // No further one to be had: the reads share those there are, or the one connection.
          count_ = --opened_;
          returned_.notify_all();
          if (count_ == 0) return nullptr;
          continue;
        }
        owned_.push_back(std::move(store));
        return owned_.back().get();
      }
      if (count_ == 0) return nullptr;
      returned_.wait(lock);
    }
  }

  // Closes every reader opened, each once its read in progress ends; a later read finds its
  // reader closed and throws, as one on the store's own connection does.
  void closeAll() {
    std::lock_guard lock(mu_);
    closed_ = true;
    for (const std::unique_ptr<Store>& store : owned_) store->close();
    returned_.notify_all();
  }

  void giveBack(Store* store) {
    {
      std::lock_guard lock(mu_);
      free_.push_back(store);
    }
    returned_.notify_one();
  }

 private:
  std::unique_ptr<Store> openReader() {
    try {
      auto store = Store::open(path_);
      store->with([](Connection& c) {
        c.execScript("PRAGMA query_only = ON;");
        mapForReading(c);
      });
      return store;
    } catch (const StoreError&) {
      return nullptr;
    }
  }

  const std::filesystem::path path_;
  std::mutex mu_;
  std::condition_variable returned_;
  size_t count_;
  size_t opened_ = 0;
  bool closed_ = false;
  std::vector<std::unique_ptr<Store>> owned_;
  std::vector<Store*> free_;
};

Store::Store(PrivateTag, sqlite3* db, std::filesystem::path path)
    : db_(db), path_(std::move(path)), connection_(db, &statements_) {}

Store::~Store() {
  readers_.reset();
  // A statement still prepared would keep the connection, and the file's -wal, open.
  statements_.clear();
  if (db_ != nullptr) sqlite3_close_v2(db_);
}

void Store::close() {
  // The readers go too: a file is left without its -wal only once its last connection closes.
  if (readers_) readers_->closeAll();
  std::lock_guard lock(mu_);
  if (db_ == nullptr) return;
  statements_.clear();
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

void Store::allowReaders(size_t count) {
  readers_ = count > 0 ? std::make_unique<ReaderPool>(path_, count) : nullptr;
}

Store::ReaderLease Store::takeReader() { return ReaderLease(readers_.get(), readers_ ? readers_->take() : nullptr); }

Store::ReaderLease::~ReaderLease() {
  if (pool && store) pool->giveBack(store);
}

void Store::throwNested() { throw StoreError("Store::with called again on the thread that holds it", SQLITE_MISUSE); }

void Store::throwClosed() { throw StoreError("the store is closed", SQLITE_MISUSE); }

void mapForReading(Connection& connection) {
  // SQLite keeps the mapping within its own ceiling (2 GB as built here); past it, reads copy.
  try {
    Statement stmt = connection.prepare("PRAGMA mmap_size = 2147418112;");
    while (stmt.step()) {
    }
  } catch (const StoreError&) {
  }
}

void releaseMapping(Connection& connection) {
  // A changed ceiling unmaps the file; set back, it maps again only when next read.
  try {
    int64_t ceiling = 0;
    {
      Statement current = connection.prepare("PRAGMA mmap_size;");
      if (current.step()) ceiling = current.integer(0);
    }
    if (ceiling <= 0) return;
    connection.execScript("PRAGMA mmap_size = 0;");
    connection.execScript("PRAGMA mmap_size = " + std::to_string(ceiling) + ";");
  } catch (const StoreError&) {
  }
}

void applyConnectionPragmas(Connection& connection) {
  for (const char* pragma : {"PRAGMA journal_mode = WAL;", "PRAGMA busy_timeout = 5000;", "PRAGMA synchronous = NORMAL;"}) {
    try {
      Statement stmt = connection.prepare(pragma);
      stmt.run();
    } catch (const StoreError&) {
    }
  }
}

}  // namespace kestrowan::core
