#include "core/schema.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/test_profile.h"

namespace kestrowan::core {
namespace {

std::set<std::string> columnsOf(Connection& c, const std::string& table) {
  std::set<std::string> names;
  Statement info = c.prepare("SELECT name FROM pragma_table_info(?)");
  info.bindAll(table);
  while (info.step()) names.insert(info.text(0));
  return names;
}

bool tableExists(Connection& c, const std::string& table) {
  Statement stmt = c.prepare("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?");
  stmt.bindAll(table);
  return stmt.step() && stmt.integer(0) == 1;
}

class SchemaTest : public test_support::TempProfile {
 protected:
  void SetUp() override { store_ = Store::open(root() / "secure_local.db"); }
  std::unique_ptr<Store> store_;
};

// A batch that fails part-way leaves the store as it was, not with the tables before the fault.
TEST_F(SchemaTest, FailedSchemaBatchLeavesNoTableBehind) {
  store_->with([](Connection& c) {
    c.exec("CREATE TABLE other (a TEXT)");
    c.exec("CREATE INDEX local_students ON other (a)");  // the batch's local_students cannot be made
    EXPECT_THROW(createSchema(c), StoreError);
    EXPECT_FALSE(tableExists(c, "local_attendance"));
    EXPECT_FALSE(tableExists(c, "local_todos"));
    EXPECT_TRUE(tableExists(c, "other"));
  });
}

// Columns that exist already fail their addition; the others are added all the same, also when
// the caller holds a transaction of its own.
TEST_F(SchemaTest, StartupColumnsAreAddedBesideOnesThatExist) {
  for (const bool outer_transaction : {false, true}) {
    SCOPED_TRACE(outer_transaction ? "inside a transaction" : "on its own");
    std::filesystem::remove(root() / "secure_local.db");
    store_ = Store::open(root() / "secure_local.db");
    store_->with([&](Connection& c) {
      createSchema(c);  // holds local_curriculum.grade already, not local_attendance.counted_days
      if (outer_transaction) c.exec("BEGIN");
      addStartupColumns(c);
      if (outer_transaction) c.exec("COMMIT");
      addStartupColumns(c);  // a second start changes nothing
      const auto attendance = columnsOf(c, "local_attendance");
      for (const char* column : {"counted_days", "has_app", "has_report", "has_abs_report"}) {
        EXPECT_EQ(attendance.count(column), 1u) << column;
      }
      EXPECT_EQ(columnsOf(c, "local_todos").count("checklist"), 1u);
      EXPECT_EQ(columnsOf(c, "local_curriculum").count("grade"), 1u);
      EXPECT_EQ(columnsOf(c, "local_students_backup").count("parent_consent_code"), 1u);
    });
  }
}

}  // namespace
}  // namespace kestrowan::core
