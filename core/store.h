#pragma once
// One SQLite connection used under one mutex. Every statement is prepared and every value bound:
// nothing is ever spliced into SQL text.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>

struct sqlite3;
struct sqlite3_stmt;

namespace kestrowan::core {

class StoreError : public std::runtime_error {
 public:
  StoreError(const std::string& text, int code) : std::runtime_error(text), code_(code) {}
  int code() const { return code_; }  // SQLite's extended result code

 private:
  int code_;
};

class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);  // throws StoreError
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameters are numbered from 1, as SQLite numbers them. Text, integers, bool, double,
  // nullptr (NULL) and std::optional of those.
  template <typename T>
  Statement& bind(int index, const T& value);
  Statement& bindBlob(int index, std::string_view bytes);
  // The value of a column of `row`'s current row, whatever its type (copying rows between
  // databases).
  Statement& bindColumnOf(int index, const Statement& row, int column);
  // Binds the arguments to parameters 1..n.
  template <typename... Args>
  Statement& bindAll(const Args&... args) {
    int index = 1;
    (bind(index++, args), ...);
    return *this;
  }

  // true when a row is ready to be read, false when the statement is done. Throws StoreError.
  bool step();
  // Steps to the end; the number of rows changed.
  int run();
  // Ready to run again; the bindings are cleared.
  void reset();

  // Columns are numbered from 0.
  int columnCount() const;
  bool isNull(int column) const;
  std::string text(int column) const;  // "" for NULL
  // Into SQLite's own buffer, valid until the next step or reset; empty for NULL.
  std::string_view textView(int column) const;
  std::optional<std::string> optText(int column) const;
  int64_t integer(int column) const;
  double real(int column) const;
  std::string blob(int column) const;
  // Into SQLite's own buffer, valid until the next step or reset; empty for NULL.
  std::string_view blobView(int column) const;

 private:
  Statement& bindText(int index, std::string_view value);
  Statement& bindInt(int index, int64_t value);
  Statement& bindReal(int index, double value);
  Statement& bindNull(int index);
  void check(int rc) const;

  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <typename T>
Statement& Statement::bind(int index, const T& value) {
  if constexpr (std::is_same_v<T, std::nullptr_t> || std::is_same_v<T, std::nullopt_t>) {
    return bindNull(index);
  } else if constexpr (IsOptional<T>::value) {
    return value ? bind(index, *value) : bindNull(index);
  } else if constexpr (std::is_same_v<T, bool>) {
    return bindInt(index, value ? 1 : 0);
  } else if constexpr (std::is_integral_v<T>) {
    return bindInt(index, static_cast<int64_t>(value));
  } else if constexpr (std::is_floating_point_v<T>) {
    return bindReal(index, static_cast<double>(value));
  } else {
    static_assert(std::is_convertible_v<const T&, std::string_view>, "unsupported parameter type");
    return bindText(index, std::string_view(value));
  }
}

// A statement lent from a connection's kept statements (Connection::cached), or one of its own
// when the kept one is already in use. Reset, its bindings cleared, when the handle goes: a
// statement left stepped would keep its read open and see no later commit.
class CachedStatement {
 public:
  CachedStatement(Statement& kept, bool& in_use) : stmt_(&kept), in_use_(&in_use) { in_use = true; }
  explicit CachedStatement(Statement own) : own_(std::move(own)), stmt_(&*own_) {}
  ~CachedStatement();
  CachedStatement(const CachedStatement&) = delete;
  CachedStatement& operator=(const CachedStatement&) = delete;

  Statement* operator->() const { return stmt_; }
  Statement& operator*() const { return *stmt_; }

 private:
  std::optional<Statement> own_;
  Statement* stmt_;
  bool* in_use_ = nullptr;
};

// The statements one connection keeps prepared, by their SQL text; used only by the holder of
// that connection.
class StatementCache {
 public:
  CachedStatement take(sqlite3* db, std::string_view sql);
  void clear() { kept_.clear(); }

 private:
  struct Kept {
    Statement stmt;
    bool in_use = false;
  };
  std::map<std::string, Kept, std::less<>> kept_;
};

// The connection as seen inside Store::with.
class Connection {
 public:
  explicit Connection(sqlite3* db, StatementCache* cache = nullptr) : db_(db), cache_(cache) {}

  Statement prepare(std::string_view sql) { return Statement(db_, sql); }
  // The statement of this text prepared once and kept for the connection's later uses, so that
  // a read run on every call does not parse its SQL each time. For texts fixed in the code.
  CachedStatement cached(std::string_view sql) {
    return cache_ != nullptr ? cache_->take(db_, sql) : CachedStatement(Statement(db_, sql));
  }
  // Prepares, binds the arguments to 1..n and runs; the number of rows changed.
  template <typename... Args>
  int exec(std::string_view sql, const Args&... args) {
    Statement stmt(db_, sql);
    stmt.bindAll(args...);
    return stmt.run();
  }
  // Runs a script of several statements that carries no values (schema batches).
  void execScript(std::string_view script);

  int64_t lastInsertRowId() const;
  sqlite3* raw() const { return db_; }

 private:
  sqlite3* db_;
  StatementCache* cache_;
};

// Rolls back in its destructor unless commit() succeeded.
class Transaction {
 public:
  enum class Kind { kDeferred, kImmediate };
  explicit Transaction(Connection& connection, Kind kind = Kind::kImmediate);  // throws StoreError
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void commit();  // throws StoreError; the transaction is then rolled back by the destructor

 private:
  Connection& connection_;
  bool open_ = true;
};

class ReaderPool;

class Store {
 public:
  // Opens (creating when missing) with extended result codes and a 5000 ms busy time-out.
  static std::unique_ptr<Store> open(const std::filesystem::path& path);  // throws StoreError

 private:
  struct PrivateTag {
    explicit PrivateTag() = default;
  };

 public:
  Store(PrivateTag, sqlite3* db, std::filesystem::path path);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Runs fn(Connection&) holding the store's mutex and returns its result. A nested call on the
  // same thread would deadlock, so it throws StoreError instead.
  template <typename Fn>
  decltype(auto) with(Fn&& fn) {
    if (owner_.load(std::memory_order_relaxed) == std::this_thread::get_id()) throwNested();
    std::lock_guard lock(mu_);
    if (db_ == nullptr) throwClosed();
    OwnerMark mark(owner_);
    return fn(connection_);
  }

  // Closes the connection now, once a statement in progress has ended, even while others still
  // hold this object: their later calls of with() throw StoreError. For a program that quits
  // with a thread still running, so that the file is left whole and without its -wal.
  void close();

  // Reads outside any transaction (they see what was committed) on up to `count` further
  // connections that only read, opened as reads first need them, so that reads from several
  // threads neither wait on this store's one connection nor on each other. Called once, before
  // the store is shared.
  void allowReaders(size_t count);
  // Runs fn(Connection&) on one of those connections while no other read holds it (waiting
  // for one while all are held), or through with() when there are none. Never for a read
  // that must see the writes of a transaction under way: that one belongs in with().
  template <typename Fn>
  decltype(auto) read(Fn&& fn) {
    if (owner_.load(std::memory_order_relaxed) == std::this_thread::get_id()) throwNested();
    ReaderLease lease = takeReader();
    if (!lease.store) return with(std::forward<Fn>(fn));
    return lease.store->with(std::forward<Fn>(fn));
  }

  const std::filesystem::path& path() const { return path_; }

 private:
  struct ReaderLease {
    ReaderLease(ReaderPool* pool, Store* store) : pool(pool), store(store) {}
    ReaderLease(const ReaderLease&) = delete;
    ReaderLease& operator=(const ReaderLease&) = delete;
    ~ReaderLease();
    ReaderPool* pool;
    Store* store;  // null: no reader to be had, the read goes through with()
  };
  ReaderLease takeReader();

  struct OwnerMark {
    explicit OwnerMark(std::atomic<std::thread::id>& owner) : owner_(owner) {
      owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    ~OwnerMark() { owner_.store(std::thread::id(), std::memory_order_relaxed); }
    std::atomic<std::thread::id>& owner_;
  };

  [[noreturn]] static void throwNested();
  [[noreturn]] static void throwClosed();

  sqlite3* db_;
  std::filesystem::path path_;
  std::mutex mu_;
  std::atomic<std::thread::id> owner_{};
  StatementCache statements_;
  Connection connection_;
  std::unique_ptr<ReaderPool> readers_;
};

// The process-wide SQLite settings, once, before SQLite starts; every open calls it first.
void configureSqlite();

// For a connection that only reads: pages are read where the file is mapped rather than copied
// through the page cache. Errors are ignored (the reads then go the ordinary way).
void mapForReading(Connection& connection);
// Unmaps what mapForReading mapped, so that the pages read leave the program's resident size; the
// next read maps the file again. For a connection kept open between large reads.
void releaseMapping(Connection& connection);

// WAL, busy_timeout 5000 and synchronous NORMAL; errors are ignored (the journal mode is a
// property of the file and may already be set, or the file may not be a database).
void applyConnectionPragmas(Connection& connection);

}  // namespace kestrowan::core
