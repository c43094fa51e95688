#include "core/store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <thread>
#include <vector>

#include "core/test_profile.h"

namespace kestrowan::core {
namespace {

class StoreTest : public test_support::TempProfile {
 protected:
  void SetUp() override {
    store_ = Store::open(root() / "t.db");
    store_->with([](Connection& c) { c.exec("CREATE TABLE t (a, b)"); });
  }
  std::unique_ptr<Store> store_;
};

TEST_F(StoreTest, ValuesAreBoundNotSpliced) {
  const std::string hostile = "x'); DROP TABLE t; --";
  store_->with([&](Connection& c) {
    c.exec("INSERT INTO t (a, b) VALUES (?, ?)", hostile, int64_t{7});
    c.exec("INSERT INTO t (a, b) VALUES (?, ?)", std::optional<std::string>(), 2.5);
    c.exec("INSERT INTO t (a, b) VALUES (?, ?)", true, nullptr);
    Statement blob = c.prepare("INSERT INTO t (a, b) VALUES (?, 0)");
    blob.bindBlob(1, std::string("\0\1\2", 3)).run();
  });
  store_->with([&](Connection& c) {
    Statement stmt = c.prepare("SELECT a, b FROM t ORDER BY rowid");
    ASSERT_TRUE(stmt.step());
    EXPECT_EQ(stmt.text(0), hostile);
    EXPECT_EQ(stmt.integer(1), 7);
    ASSERT_TRUE(stmt.step());
    EXPECT_TRUE(stmt.isNull(0));
    EXPECT_EQ(stmt.optText(0), std::nullopt);
    EXPECT_EQ(stmt.text(0), "");
    EXPECT_DOUBLE_EQ(stmt.real(1), 2.5);
    ASSERT_TRUE(stmt.step());
    EXPECT_EQ(stmt.integer(0), 1);
    EXPECT_TRUE(stmt.isNull(1));
    ASSERT_TRUE(stmt.step());
    EXPECT_EQ(stmt.blob(0), std::string("\0\1\2", 3));
    EXPECT_FALSE(stmt.step());
  });
}

TEST_F(StoreTest, TransactionRollsBackUnlessCommitted) {
  EXPECT_THROW(store_->with([](Connection& c) {
                 Transaction tx(c);
                 c.exec("INSERT INTO t (a) VALUES (1)");
                 throw StoreError("boom", 1);
               }),
               StoreError);
  store_->with([](Connection& c) {
    { Transaction tx(c); c.exec("INSERT INTO t (a) VALUES (2)"); }
    Transaction tx(c);
    c.exec("INSERT INTO t (a) VALUES (3)");
    tx.commit();
  });
  const auto rows = store_->with([](Connection& c) {
    Statement stmt = c.prepare("SELECT group_concat(a) FROM t");
    stmt.step();
    return stmt.text(0);
  });
  EXPECT_EQ(rows, "3");
}

TEST_F(StoreTest, ErrorsCarrySqliteText) {
  try {
    store_->with([](Connection& c) { c.exec("SELECT * FROM missing_table"); });
    FAIL() << "no error";
  } catch (const StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("missing_table"), std::string::npos);
  }
}

TEST_F(StoreTest, NestedUseOnOneThreadFailsInsteadOfHanging) {
  EXPECT_THROW(store_->with([&](Connection&) { store_->with([](Connection&) {}); }), StoreError);
  // The store is still usable afterwards.
  EXPECT_NO_THROW(store_->with([](Connection& c) { c.exec("INSERT INTO t (a) VALUES (1)"); }));
}

TEST_F(StoreTest, ThreadsShareTheConnection) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        store_->with([&](Connection& c) { c.exec("INSERT INTO t (a, b) VALUES (?, ?)", t, i); });
      }
    });
  }
  for (auto& th : threads) th.join();
  const auto count = store_->with([](Connection& c) {
    Statement stmt = c.prepare("SELECT COUNT(*) FROM t");
    stmt.step();
    return stmt.integer(0);
  });
  EXPECT_EQ(count, 200);
}

// The allocation counts SQLite would keep under one lock of the whole process are off from the
// first open on, whatever opens first.
TEST_F(StoreTest, SqliteKeepsNoProcessWideAllocationCount) {
  store_->with([](Connection& c) {
    c.exec("CREATE TABLE big (v TEXT)");
    c.exec("INSERT INTO big VALUES (printf('%.*c', 100000, 'x'))");
  });
  EXPECT_EQ(sqlite3_memory_used(), 0);
}

}  // namespace
TEST_F(StoreTest, ClosingClosesTheReadersTooAndLeavesNoLog) {
  store_->with([](Connection& c) {
    applyConnectionPragmas(c);
    c.exec("INSERT INTO t (a, b) VALUES (1, 2)");
  });
  store_->allowReaders(2);
  // Kept statements too: one left prepared would keep its connection, and the -wal, open.
  const auto count = [](Connection& c) {
    auto s = c.cached("SELECT count(*) FROM t");
    s->step();
    return s->integer(0);
  };
  EXPECT_EQ(store_->read(count), 1);
  EXPECT_EQ(store_->with(count), 1);
  ASSERT_TRUE(std::filesystem::exists(root() / "t.db-wal"));
  store_->close();
  // A read after the close neither opens a reader again nor reaches the file.
  EXPECT_THROW(store_->read(count), StoreError);
  EXPECT_THROW(store_->with(count), StoreError);
  EXPECT_FALSE(std::filesystem::exists(root() / "t.db-wal"));
}

// A kept statement holds no read between its uses: what another program commits to the file in
// between is seen by the next use, on the readers and on the store's own connection alike.
TEST_F(StoreTest, KeptStatementsSeeWhatAnotherConnectionCommitsBetweenUses) {
  store_->with([](Connection& c) {
    applyConnectionPragmas(c);
    c.exec("INSERT INTO t (a, b) VALUES ('k', 'first')");
  });
  store_->allowReaders(1);
  const auto value = [](Connection& c) {
    auto s = c.cached("SELECT b FROM t WHERE a = ?");
    s->bind(1, "k");
    return s->step() ? s->text(0) : std::string("(none)");
  };
  const auto other = Store::open(root() / "t.db");
  for (const std::string v : {"second", "third"}) {
    EXPECT_NE(store_->read(value), v);
    EXPECT_NE(store_->with(value), v);
    other->with([&](Connection& c) { c.exec("UPDATE t SET b = ? WHERE a = 'k'", v); });
    EXPECT_EQ(store_->read(value), v);
    EXPECT_EQ(store_->with(value), v);
  }
  other->with([](Connection& c) { c.exec("DELETE FROM t"); });
  EXPECT_EQ(store_->read(value), "(none)");
}

// The same text used again while its kept statement is still stepped gets a statement of its
// own, and each steps through its own rows.
TEST_F(StoreTest, AKeptStatementInUseIsNotLentTwice) {
  store_->with([](Connection& c) {
    c.exec("INSERT INTO t (a, b) VALUES (1, 'x')");
    c.exec("INSERT INTO t (a, b) VALUES (2, 'y')");
    const std::string sql = "SELECT b FROM t WHERE a >= ? ORDER BY a";
    std::vector<std::string> seen;
    auto outer = c.cached(sql);
    outer->bind(1, 1);
    while (outer->step()) {
      auto inner = c.cached(sql);
      inner->bind(1, 2);
      ASSERT_TRUE(inner->step());
      seen.push_back(outer->text(0) + inner->text(0));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"xy", "yy"}));
  });
}

}  // namespace kestrowan::core
