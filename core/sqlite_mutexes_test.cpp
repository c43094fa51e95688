#include "core/sqlite_mutexes.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <future>
#include <memory>

#include "core/store.h"

namespace kestrowan::core {
namespace {

// What SQLite asks of the mutexes it is given: a recursive one entered again by its holder, a
// fast one refused to another thread while held, one static mutex per kind.
TEST(SqliteMutexesTest, KeepTheContractSqliteRelies) {
  configureSqlite();
  const sqlite3_mutex_methods& m = adaptiveSqliteMutexes();
  ASSERT_EQ(m.xMutexInit(), SQLITE_OK);
  const auto tryFromAnotherThread = [&](sqlite3_mutex* mutex) {
    return std::async(std::launch::async, [&] {
             const int rc = m.xMutexTry(mutex);
             if (rc == SQLITE_OK) m.xMutexLeave(mutex);
             return rc;
           }).get();
  };
  for (const int type : {SQLITE_MUTEX_FAST, SQLITE_MUTEX_RECURSIVE}) {
    sqlite3_mutex* mutex = m.xMutexAlloc(type);
    ASSERT_NE(mutex, nullptr);
    m.xMutexEnter(mutex);
    if (type == SQLITE_MUTEX_RECURSIVE) {
      EXPECT_EQ(m.xMutexTry(mutex), SQLITE_OK);
      m.xMutexLeave(mutex);
    }
    EXPECT_EQ(tryFromAnotherThread(mutex), SQLITE_BUSY);
    m.xMutexLeave(mutex);
    EXPECT_EQ(tryFromAnotherThread(mutex), SQLITE_OK);
    m.xMutexFree(mutex);
  }
  for (int type = SQLITE_MUTEX_STATIC_MAIN; type <= SQLITE_MUTEX_STATIC_VFS3; ++type) {
    sqlite3_mutex* mutex = m.xMutexAlloc(type);
    ASSERT_NE(mutex, nullptr) << type;
    EXPECT_EQ(m.xMutexAlloc(type), mutex) << type;
    m.xMutexFree(mutex);  // a static one outlives a free
    m.xMutexEnter(mutex);
    EXPECT_EQ(tryFromAnotherThread(mutex), SQLITE_BUSY) << type;
    m.xMutexLeave(mutex);
  }
  EXPECT_EQ(m.xMutexAlloc(SQLITE_MUTEX_STATIC_VFS3 + 1), nullptr);
}

}  // namespace
}  // namespace kestrowan::core
