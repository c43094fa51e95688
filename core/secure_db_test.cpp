#include "core/secure_db.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <set>
#include <thread>

#include "core/app_settings.h"
#include "core/crypto_key.h"
#include "core/new_store_image.h"
#include "core/private_files.h"
#include "core/schema.h"
#include "core/store_messages.h"
#include "core/test_profile.h"
#include "core/test_stores.h"
#include "tests/fakes/flag.h"

namespace kestrowan::core {
namespace {

using test_support::countRows;
using test_support::pragmaText;

// The LIKE filter leaves out what SQLite makes for itself: the sqlite_sequence table that comes
// with AUTOINCREMENT, and the automatic indexes behind primary keys and UNIQUE constraints. A set
// is returned, so the order of creation plays no part in the comparison.
std::set<std::string> names(Store& store, const std::string& type) {
  return store.with([&](Connection& c) {
    std::set<std::string> out;
    Statement stmt = c.prepare("SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%'");
    stmt.bindAll(type);
    while (stmt.step()) out.insert(stmt.text(0));
    return out;
  });
}

// The tables a new store has: the batch's and the settings table, made outside the batch before
// the store is published.
std::set<std::string> storeTables() {
  std::set<std::string> tables(kSchemaTables.begin(), kSchemaTables.end());
  tables.insert("app_settings");
  return tables;
}

// Every table's columns with type, constraints and default, in order, and the schema's SQL.
std::string describe(Store& store) {
  return store.with([](Connection& c) {
    std::string out;
    Statement tables = c.prepare("SELECT name, sql FROM sqlite_master ORDER BY name");
    while (tables.step()) {
      out += tables.text(0) + ": " + tables.text(1) + "\n";
      // ifnull puts the word NULL where a column has no default, so that its absence shows in the
      // compared text.
      Statement cols = c.prepare(
          "SELECT name, type, \"notnull\", ifnull(dflt_value, 'NULL'), pk FROM pragma_table_info(?)");
      cols.bindAll(tables.text(0));
      while (cols.step()) {
        out += "  " + cols.text(0) + " " + cols.text(1) + " " + cols.text(2) + " " + cols.text(3) + " " +
               cols.text(4) + "\n";
      }
    }
    return out;
  });
}

// Keeps the table's column order, which tests rely on: ALTER TABLE appends a column at the end, so
// `back()` shows whether an added one is where it belongs.
std::vector<std::string> columns(Store& store, const std::string& table) {
  return store.with([&](Connection& c) {
    std::vector<std::string> out;
    Statement stmt = c.prepare("SELECT name FROM pragma_table_info(?)");
    stmt.bindAll(table);
    while (stmt.step()) out.push_back(stmt.text(0));
    return out;
  });
}

// One line per table, in the order of creation: each column as name, declared type, NN for
// NOT NULL, =default and PKn, then unique constraints, references and AUTOINCREMENT; and one
// line per index of our own.
std::vector<std::string> definitions(Store& store) {
  return store.with([](Connection& c) {
    std::vector<std::string> out;
    // SQLite adds a row to sqlite_master for each object it creates, so the rowid gives the order
    // of creation and an index comes after its table.
    Statement objects = c.prepare(
        "SELECT type, name, tbl_name, ifnull(sql, '') FROM sqlite_master "
        "WHERE name NOT LIKE 'sqlite_%' ORDER BY rowid");
    while (objects.step()) {
      const std::string name = objects.text(1);
      std::string line = name + ":";
      if (objects.text(0) == "index") {
        // sqlite_master does not say whether an index is unique, so it is looked up by name in the
        // index list of its table. The inner SELECT renames the column, since `unique` is a
        // keyword. For idx_student_date the line becomes "idx_student_date: UNIQUE
        // local_attendance(student_id, date)".
        Statement info = c.prepare("SELECT unique_ FROM (SELECT name, \"unique\" AS unique_ FROM "
                                   "pragma_index_list(?)) WHERE name = ?");
        info.bindAll(objects.text(2), name);
        line += (info.step() && info.integer(0) != 0) ? " UNIQUE" : "";
        line += " " + objects.text(2) + "(";
        // index_xinfo is used because index_info does not report the sort direction. It also lists
        // the rowid that each entry carries; `key = 1` keeps just the columns that were indexed.
        // idx_activity_created thus ends in "(created_at DESC)".
        Statement cols = c.prepare("SELECT name, \"desc\" FROM pragma_index_xinfo(?) WHERE key = 1 ORDER BY seqno");
        cols.bindAll(name);
        for (bool first = true; cols.step(); first = false) {
          line += (first ? "" : ", ") + cols.text(0) + (cols.integer(1) != 0 ? " DESC" : "");
        }
        out.push_back(line + ")");
        continue;
      }
      // Here the default stays NULL when there is none, and isNull below decides whether "=" is
      // written. `pk` is the column's place in the primary key counted from 1, 0 outside it:
      // local_students_backup has batch_id as PK1 and id as PK2, although id is declared first.
      Statement cols = c.prepare(
          "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?) ORDER BY cid");
      cols.bindAll(name);
      for (bool first = true; cols.step(); first = false) {
        line += std::string(first ? " " : ", ") + cols.text(0) + " " + cols.text(1);
        if (cols.integer(2) != 0) line += " NN";
        if (!cols.isNull(3)) line += " =" + cols.text(3);
        if (cols.integer(4) != 0) line += " PK" + std::to_string(cols.integer(4));
      }
      // Origin 'u' marks an index made by a UNIQUE constraint. Those made by CREATE INDEX have
      // origin 'c' and get a line of their own from the outer loop, so nothing is written twice.
      Statement uniques = c.prepare("SELECT name FROM pragma_index_list(?) WHERE origin = 'u' ORDER BY seq");
      uniques.bindAll(name);
      while (uniques.step()) {
        Statement keys = c.prepare("SELECT group_concat(name, ', ') FROM pragma_index_info(?)");
        keys.bindAll(uniques.text(0));
        // An aggregate without GROUP BY yields exactly one row, so a single step is enough.
        keys.step();
        line += " | UNIQUE(" + keys.text(0) + ")";
      }
      // A reference over several columns has one row per column, all with the same id. Sorting by
      // seq and grouping by id brings them back together, as in "(achievement_code, version_id)
      // REFERENCES local_curriculum_standards(achievement_code, version_id)".
      Statement refs = c.prepare(
          "SELECT \"table\", group_concat(\"from\", ', '), group_concat(\"to\", ', ') "
          "FROM (SELECT * FROM pragma_foreign_key_list(?) ORDER BY id, seq) GROUP BY id");
      refs.bindAll(name);
      while (refs.step()) {
        line += " | (" + refs.text(1) + ") REFERENCES " + refs.text(0) + "(" + refs.text(2) + ")";
      }
      if (objects.text(3).find("AUTOINCREMENT") != std::string::npos) line += " | AUTOINCREMENT";
      out.push_back(line);
    }
    return out;
  });
}

// Each test works in folders below the temporary root. They do not exist until a start, or the
// test itself, makes them.
class SecureDbTest : public test_support::TempProfile {
 protected:
  // Built with makeStorePaths rather than defaultStorePaths, so `older_copies` stays empty and a
  // store lying beside the test executable cannot influence a start.
  StorePaths paths() const { return makeStorePaths(root() / "appdata" / "Kestrowan", root() / "home" / ".kestrowan"); }

  // The key is published before the store is opened, which is why no `await_key` is passed. The
  // checks are EXPECT because ASSERT cannot be used in a function that returns a value; after a
  // failure the result may be null, so callers that go on to use the store assert it first.
  std::shared_ptr<Store> start(SecureStore& secure) {
    EXPECT_EQ(InitCryptoKey(secure), std::nullopt);
    const auto error = initSecureDB(secure, paths());
    EXPECT_EQ(error, std::nullopt) << *error;
    return secure.store();
  }
};

// Settings are read beside a writer holding the store's one connection and beside another
// read still under way, and what they read is what was committed.
TEST_F(SecureDbTest, SettingsAreReadWhileTheConnectionAndAnotherReadAreHeld) {
  SecureStore secure;
  const auto store = start(secure);
  AppSettings settings(secure);
  ASSERT_FALSE(settings.setAppSetting("lock_timeout", "45"));
  // `writing` and `reading` report that each thread has its hold; `release` ends both holds.
  kestrowan::testing::Flag writing, reading, release;
  // Holds the shared connection with an uncommitted '5' in an open transaction. A read that had to
  // use this connection would block, and one that saw uncommitted data would return 5 instead of
  // 45.
  std::thread writer([&] {
    store->with([&](Connection& c) {
      Transaction tx(c);
      c.exec("UPDATE app_settings SET value = '5' WHERE key = 'lock_timeout'");
      writing.set();
      release.wait();
      // Rolled back: no read may have seen it.
    });
  });
  // Takes up one reader for as long as the writer holds its connection, so the setting has to be
  // read through yet another one.
  std::thread reader([&] {
    store->read([&](Connection&) {
      reading.set();
      release.wait();
    });
  });
  // Both holds must be in place before the timed read begins; otherwise it could finish before
  // there was anything to wait for, and prove nothing.
  ASSERT_TRUE(writing.wait());
  ASSERT_TRUE(reading.wait());
  // Run on a thread of its own so that a read which blocks shows up as a timeout, not as a test
  // that hangs.
  auto value = std::async(std::launch::async, [&] { return settings.getAppSetting("lock_timeout"); });
  const bool answered = value.wait_for(kestrowan::testing::kFlagBackstop) == std::future_status::ready;
  // The threads are let go and joined before `answered` is asserted: a failed ASSERT returns from
  // the test, and destroying a std::thread that is still joinable ends the process. Releasing also
  // lets a blocked read finish, which the future's destructor would otherwise wait for.
  release.set();
  writer.join();
  reader.join();
  ASSERT_TRUE(answered) << "the read waited for the held connection";
  EXPECT_EQ(value.get(), "45");
  EXPECT_EQ(settings.getAppSetting("lock_timeout"), "45");
  // A read within a write's own hold would not see it: it is refused, not run elsewhere.
  EXPECT_THROW(store->with([&](Connection&) { store->read([](Connection&) {}); }), StoreError);
}

TEST_F(SecureDbTest, NewStoreHasTheWholeSchema) {
  SecureStore secure;
  auto store = start(secure);
  ASSERT_TRUE(store);
  EXPECT_TRUE(std::filesystem::exists(root() / "appdata" / "Kestrowan" / "secure_local.db"));
  EXPECT_TRUE(std::filesystem::is_directory(root() / "home" / ".kestrowan"));

  // Compared as whole sets, so an extra table or index fails the test as much as a missing one.
  const std::set<std::string> tables = storeTables();
  const std::set<std::string> indexes(kSchemaIndexes.begin(), kSchemaIndexes.end());
  EXPECT_EQ(names(*store, "table"), tables);
  EXPECT_EQ(names(*store, "index"), indexes);

  using V = std::vector<std::string>;
  EXPECT_EQ(columns(*store, "local_attendance"),
            (V{"id", "student_id", "date", "absence_type", "remark", "created_at", "counted_days", "has_app",
               "has_report", "has_abs_report"}));
  EXPECT_EQ(columns(*store, "local_todos").back(), "checklist");
  EXPECT_EQ(columns(*store, "local_students"),
            (V{"id", "student_number", "name", "grade", "class_num", "gender", "parent_phone", "parent_phone2",
               "parent_consent_code", "is_active", "updated_at", "sent_add"}));
  EXPECT_EQ(columns(*store, "local_students_backup").back(), "parent_consent_code");
  // Counting from 0, index 5 is the place right after `score`: the column belongs to the table's
  // own definition and is not appended behind created_at.
  EXPECT_EQ(columns(*store, "local_curriculum")[5], "grade");

  store->with([](Connection& c) {
    Statement mode = c.prepare("PRAGMA journal_mode");
    ASSERT_TRUE(mode.step());
    EXPECT_EQ(mode.text(0), "wal");
    // Declared references are not enforced.
    EXPECT_NO_THROW(c.exec("INSERT INTO local_curriculum_standards (achievement_code, version_id, subject, "
                           "grade_band, content) VALUES ('a', 'no-such-version', 's', 'g', 'c')"));
    // Uniqueness the Parts rely on.
    c.exec("INSERT INTO local_derezor_classes (id, grade, class_num, school_year) VALUES ('2025_3_2', 3, 2, 2025)");
    // The id differs from that of the row before, so the primary key lets it through; it is the
    // repeated (3, 2, 2025) that idx_derezor_class refuses.
    EXPECT_THROW(c.exec("INSERT INTO local_derezor_classes (id, grade, class_num, school_year) "
                        "VALUES ('other', 3, 2, 2025)"),
                 StoreError);
  });
}

// A call that waited for the store on a fresh profile (the latch opens with the store) finds
// every table and column it may write: a setting is saved, not refused.
TEST_F(SecureDbTest, ACallHeldByTheStartLatchFindsTheWholeSchema) {
  SecureStore secure;
  // Armed before the call is launched, so a call that arrives before the store is published waits
  // instead of finding no store. Should the thread get going late, it finds the latch open, and
  // the expected result is the same.
  secure.startLatch().arm();
  const AppSettings settings(secure);
  auto early = std::async(std::launch::async, [&] { return settings.setAppSetting("app_mode", "personal"); });
  auto store = start(secure);
  ASSERT_TRUE(store);
  EXPECT_EQ(early.get(), std::nullopt);
  EXPECT_EQ(settings.getAppSetting("app_mode"), "personal");
  EXPECT_EQ(columns(*store, "local_users").back(), "school_code");
}

// A first start writes the store whole instead of running the statements: it must be the very
// store they make, marked so that the next start skips them, and whole.
TEST_F(SecureDbTest, AFirstStartWritesTheStoreTheStatementsMake) {
  SecureStore secure;
  auto written = start(secure);
  ASSERT_TRUE(written);
  // The bytes themselves, not the statements (their later writes are still in the log).
  EXPECT_EQ(std::filesystem::file_size(root() / "appdata" / "Kestrowan" / "secure_local.db"), kNewStoreImage.size());
  EXPECT_EQ(std::filesystem::status(root() / "appdata" / "Kestrowan" / "secure_local.db").permissions() &
                std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  const auto made_path = root() / "made.db";
  createPrivateFile(made_path);
  auto made = Store::open(made_path);
  made->with([](Connection& c) {
    applyConnectionPragmas(c);
    prepareSecureSchema(c);
  });

  EXPECT_EQ(describe(*written), describe(*made));
  // Properties of the file that sqlite_master does not show, so `describe` would miss a difference
  // in them.
  for (const char* pragma : {"PRAGMA user_version", "PRAGMA journal_mode", "PRAGMA page_size", "PRAGMA auto_vacuum",
                             "PRAGMA encoding", "PRAGMA integrity_check"}) {
    EXPECT_EQ(pragmaText(*written, pragma), pragmaText(*made, pragma)) << pragma;
  }
  // The two stores could agree on a wrong mark, so it is also checked against the value the code
  // expects.
  EXPECT_EQ(pragmaText(*written, "PRAGMA user_version"), std::to_string(secureSchemaMark()));
}

// The log of another store left where the store should be (a crash while a copy was set aside,
// a store deleted by hand) is not replayed onto the new one.
TEST_F(SecureDbTest, AFirstStartBesideAnOrphanLogMakesAWholeStore) {
  const auto dir = root() / "appdata" / "Kestrowan";
  std::filesystem::create_directories(dir);
  auto other = Store::open(root() / "other.db");
  other->with([](Connection& c) {
    // Without automatic checkpoints the rows stay in the log. 200 rows of 3000 characters make it
    // about 600 kB, many pages that would damage a new store if they were replayed onto it.
    c.execScript("PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; CREATE TABLE old (v TEXT);");
    for (int i = 0; i < 200; ++i) c.exec("INSERT INTO old VALUES (printf('%.*c', 3000, 'x'))");
  });
  // Copied while `other` is still open: when the last connection closes, SQLite moves the log into
  // the database and deletes it, and there would be nothing left to copy.
  std::filesystem::copy_file(root() / "other.db-wal", dir / "secure_local.db-wal");

  SecureStore secure;
  auto store = start(secure);
  ASSERT_TRUE(store);
  EXPECT_EQ(pragmaText(*store, "PRAGMA integrity_check"), "ok");
  // An exact match also shows that the table `old` from the foreign log did not come along.
  EXPECT_EQ(names(*store, "table"), storeTables());
}

TEST_F(SecureDbTest, EveryTableAndIndexAsDefined) {
  SecureStore secure;
  auto store = start(secure);
  ASSERT_TRUE(store);
  // What start-up and the page cache add after the store is open.
  store->with([](Connection& c) {
    // The first two are there already after a start and must bear being run again.
    // temp_converted_pages is the one that is new here, which is why it stands last in the
    // expected list.
    addLocalUsersSchoolCode(c);
    c.exec(kAppSettingsTableSql);
    c.exec(kTempConvertedPagesTableSql);
  });
  const std::string ts = "DATETIME =CURRENT_TIMESTAMP";
  // In the form `definitions` writes, and in the order of creation. Defaults appear as they stand
  // in the SQL, so "counted_days REAL =1.0" means DEFAULT 1.0. A change to the schema needs the
  // same change here, at the place where the object is created.
  const std::vector<std::string> expected = {
      "local_attendance: id TEXT PK1, student_id TEXT NN, date TEXT NN, absence_type TEXT NN, remark TEXT ='', "
      "created_at " + ts + ", counted_days REAL =1.0, has_app BOOLEAN =0, has_report BOOLEAN =0, "
      "has_abs_report BOOLEAN =0",
      "idx_student_date: UNIQUE local_attendance(student_id, date)",
      "local_opinions: id TEXT PK1, student_id TEXT NN, content TEXT NN, created_at " + ts + " | UNIQUE(student_id)",
      "local_opinion_histories: id TEXT PK1, student_id TEXT NN, content TEXT NN, created_at " + ts,
      "local_ai_logs: id TEXT PK1, prompt_type TEXT NN, input_data TEXT NN, generated_content TEXT NN, "
      "created_at " + ts,
      "local_todos: id TEXT PK1, title TEXT NN, description TEXT NN, scope TEXT NN, priority INTEGER NN =0, "
      "is_completed BOOLEAN NN =0, due_date TEXT, created_at " + ts + ", checklist TEXT",
      "local_counseling: id TEXT PK1, student_id TEXT NN, date TEXT NN, type TEXT NN, content TEXT NN, "
      "created_at " + ts,
      "local_curriculum: id TEXT PK1, student_id TEXT NN, subject TEXT NN, evaluation_type TEXT NN, "
      "score INTEGER NN, grade TEXT NN ='', feedback TEXT NN, created_at " + ts,
      "local_curriculum_versions: id TEXT PK1, revision TEXT NN, applies_grade_years TEXT NN, "
      "notice_date TEXT ='', source_url TEXT ='', created_at " + ts,
      "local_curriculum_standards: achievement_code TEXT NN PK1, version_id TEXT NN PK2, subject TEXT NN, "
      "grade_band TEXT NN, area_name TEXT ='', content TEXT NN | (version_id) REFERENCES "
      "local_curriculum_versions(id)",
      "local_curriculum_achievement_levels: achievement_code TEXT NN PK1, version_id TEXT NN PK2, "
      "level TEXT NN PK3, descriptor TEXT NN | (achievement_code, version_id) REFERENCES "
      "local_curriculum_standards(achievement_code, version_id)",
      "local_users: phone TEXT PK1, password TEXT NN, profile_json TEXT NN, updated_at " + ts +
          ", school_code TEXT =''",
      "local_linkers: id TEXT PK1, title TEXT NN, url TEXT NN, student_url TEXT NN, category TEXT NN, "
      "is_shared BOOLEAN NN =0, share_teachers BOOLEAN NN =0, share_class BOOLEAN NN =0, target_ids TEXT NN, "
      "is_own BOOLEAN NN =0, sort_order INTEGER NN =0",
      "local_knowledge: id TEXT PK1, title TEXT NN, source_type TEXT NN, original_filename TEXT NN, "
      "file_url TEXT NN, markdown_content TEXT NN, created_at TEXT NN, user_name TEXT NN, "
      "user_grade INTEGER NN =0, user_class_num INTEGER NN =0",
      "velmora_drafts: doc_id TEXT PK1, fields_json TEXT NN ='[]', strokes_json TEXT NN ='[]', updated_at " + ts,
      "local_velmora_drafts_v2: id TEXT PK1, title TEXT NN, fields_json TEXT NN ='[]', "
      "strokes_json TEXT NN ='[]', image_paths_json TEXT NN ='[]', target_users_json TEXT NN ='[]', "
      "original_file_name TEXT NN ='', updated_at " + ts,
      "local_derezor_assets: id TEXT PK1, asset_type TEXT NN, vector_json TEXT NN, updated_at " + ts,
      "offline_registrations: id INTEGER PK1, payload_json TEXT NN, created_at " + ts + " | AUTOINCREMENT",
      "local_offline_actions: id INTEGER PK1, method TEXT NN, url TEXT NN, payload_json TEXT NN, created_at " + ts +
          " | AUTOINCREMENT",
      "local_students: id VARCHAR(255) PK1, student_number INTEGER NN, name VARCHAR(255) NN, grade INTEGER NN, "
      "class_num INTEGER NN, gender VARCHAR(10), parent_phone VARCHAR(50), parent_phone2 VARCHAR(50), "
      "parent_consent_code VARCHAR(10), is_active BOOLEAN =1, updated_at " + ts + ", sent_add TEXT",
      "local_derezor_classes: id TEXT PK1, grade INTEGER NN, class_num INTEGER NN, role TEXT NN ='homeroom', "
      "school_year INTEGER NN =0, label TEXT, created_at " + ts,
      "idx_derezor_class: UNIQUE local_derezor_classes(grade, class_num, school_year)",
      "local_activity_log: id INTEGER PK1, action TEXT NN, resource_type TEXT, resource_id TEXT, detail TEXT, "
      "created_at " + ts + " | AUTOINCREMENT",
      "idx_activity_created: local_activity_log(created_at DESC)",
      "local_subject_templates: id TEXT PK1, grade INTEGER NN, class_num INTEGER NN, subject TEXT NN, "
      "sentences_json TEXT NN ='[\"\"]', updated_at " + ts,
      "idx_subject_tmpl: UNIQUE local_subject_templates(grade, class_num, subject)",
      "local_subject_results: id TEXT PK1, grade INTEGER NN, class_num INTEGER NN, subject TEXT NN, "
      "results_json TEXT NN ='{}', updated_at " + ts,
      "idx_subject_res: UNIQUE local_subject_results(grade, class_num, subject)",
      // The consent code is kept with each backed-up student, so a restore brings it back.
      "local_students_backup: id TEXT NN PK2, batch_id TEXT NN PK1, reason TEXT NN ='', "
      "student_number INTEGER NN, name TEXT NN, grade INTEGER NN, class_num INTEGER NN, gender TEXT, "
      "parent_phone TEXT, parent_phone2 TEXT, is_active INTEGER =1, backed_up_at TEXT NN, "
      "parent_consent_code VARCHAR(10)",
      "idx_lsb_batch: local_students_backup(batch_id)",
      "app_settings: key TEXT PK1, value TEXT NN, updated_at " + ts,
      "temp_converted_pages: session_id TEXT NN PK1, page_idx INTEGER NN PK2, image_data BLOB NN",
  };
  const auto actual = definitions(*store);
  EXPECT_EQ(actual.size(), expected.size());
  // The loop stops at the shorter list, so a wrong count still shows which lines differ. One
  // missing object shifts all lines after it; the first index reported is the one to look at.
  for (size_t i = 0; i < std::min(actual.size(), expected.size()); ++i) EXPECT_EQ(actual[i], expected[i]) << i;
}

TEST_F(SecureDbTest, SecondStartChangesNothing) {
  std::string before;
  {
    SecureStore secure;
    auto store = start(secure);
    store->with([](Connection& c) {
      // The fixed updated_at lies far in the past, so a start that stamps the row anew cannot go
      // unnoticed.
      c.exec("INSERT INTO local_students (id, student_number, name, grade, class_num, parent_phone, parent_phone2, "
             "updated_at) VALUES ('s1', 1, '가', 1, 1, '010-1234-5678', '', '2000-01-01 00:00:00')");
    });
    test_support::addStudents(*store, 3, "x");
  }
  {
    SecureStore secure;
    auto store = start(secure);
    // The baseline is taken after the second start, not right after the insert, because the phone
    // migration of that start may still rewrite the numbers just added. From then on nothing may
    // change.
    before = describe(*store);
    before += store->with([](Connection& c) {
      // updated_at is part of the text, so a row written again with the same number shows as well.
      // `||` with a NULL gives NULL, which group_concat skips: a row lacking one of the three
      // values would not be compared.
      Statement stmt = c.prepare("SELECT group_concat(id || parent_phone || updated_at, '|') FROM local_students");
      stmt.step();
      return stmt.text(0);
    });
  }
  SecureStore secure;
  auto store = start(secure);
  std::string after = describe(*store);
  after += store->with([](Connection& c) {
    Statement stmt = c.prepare("SELECT group_concat(id || parent_phone || updated_at, '|') FROM local_students");
    stmt.step();
    return stmt.text(0);
  });
  EXPECT_EQ(before, after);
}

TEST_F(SecureDbTest, OlderStoreGainsTheAddedColumnsLastWithTheirDefaults) {
  const auto file = paths().store_file;
  std::filesystem::create_directories(file.parent_path());
  {
    // Both tables lack the columns that came later, and each has a row, so the additions have to
    // work on tables with data in them. The block closes this store before the start opens the
    // file.
    auto old = Store::open(file);
    old->with([](Connection& c) {
      c.execScript(
          "CREATE TABLE local_attendance (id TEXT PRIMARY KEY, student_id TEXT NOT NULL, date TEXT NOT NULL, "
          "absence_type TEXT NOT NULL, remark TEXT DEFAULT '', created_at DATETIME DEFAULT CURRENT_TIMESTAMP);"
          "CREATE TABLE local_students (id VARCHAR(255) PRIMARY KEY, student_number INTEGER NOT NULL, "
          "name VARCHAR(255) NOT NULL, grade INTEGER NOT NULL, class_num INTEGER NOT NULL, gender VARCHAR(10), "
          "parent_phone VARCHAR(50), parent_phone2 VARCHAR(50), is_active BOOLEAN DEFAULT 1, "
          "updated_at DATETIME DEFAULT CURRENT_TIMESTAMP);"
          "INSERT INTO local_attendance (id, student_id, date, absence_type) VALUES ('a1', 's1', 'd', 't');"
          "INSERT INTO local_students (id, student_number, name, grade, class_num) VALUES ('s1', 1, 'n', 1, 1);");
    });
  }
  SecureStore secure;
  auto store = start(secure);
  ASSERT_TRUE(store);
  const auto student_columns = columns(*store, "local_students");
  // The additions go to the end in this order. In a new store parent_consent_code stands before
  // is_active instead, so code must not rely on column positions being the same in both.
  EXPECT_EQ(std::vector<std::string>(student_columns.end() - 2, student_columns.end()),
            (std::vector<std::string>{"parent_consent_code", "sent_add"}));
  store->with([](Connection& c) {
    Statement stmt =
        c.prepare("SELECT counted_days, has_app, has_report, has_abs_report FROM local_attendance WHERE id = 'a1'");
    // The row was written before these columns existed; SQLite gives such rows the default named
    // in the ALTER TABLE.
    ASSERT_TRUE(stmt.step());
    EXPECT_DOUBLE_EQ(stmt.real(0), 1.0);
    EXPECT_EQ(stmt.integer(1) + stmt.integer(2) + stmt.integer(3), 0);
  });
  EXPECT_EQ(countRows(*store, "local_students"), 1);  // an old store with students is never replaced
}

// The file carries the mark of the build that prepared it: a start of that build skips the
// statements, a start of any other prepares the store again and marks it.
TEST_F(SecureDbTest, AStoreIsPreparedAgainOnlyUnderAnotherBuildsMark) {
  struct Case {
    const char* name;
    int64_t mark;
    bool prepared;
  };
  // XOR with 2 flips one bit, so the result differs from this build's mark whatever that is.
  for (const Case& c : {Case{"this build's", secureSchemaMark(), false}, Case{"another build's", secureSchemaMark() ^ 2, true},
                        Case{"no build's", 0, true}}) {
    SCOPED_TRACE(c.name);
    // Each case needs a new store, as the one before has had its table dropped and its mark
    // changed.
    std::filesystem::remove_all(paths().store_dir);
    {
      SecureStore secure;
      auto store = start(secure);
      ASSERT_TRUE(store);
      store->with([&](Connection& conn) {
        // The dropped table is the probe: it is back after the next start if the statements were
        // run, and still gone if they were skipped. Both changes come after the first start, since
        // that start sets the mark itself.
        conn.execScript("DROP TABLE local_todos;");
        conn.exec("PRAGMA user_version = " + std::to_string(c.mark));
      });
    }
    SecureStore secure;
    auto store = start(secure);
    ASSERT_TRUE(store);
    EXPECT_EQ(names(*store, "table").count("local_todos"), c.prepared ? 1u : 0u);
    store->with([&](Connection& conn) {
      Statement version = conn.prepare("PRAGMA user_version");
      ASSERT_TRUE(version.step());
      EXPECT_EQ(version.integer(0), c.prepared ? secureSchemaMark() : c.mark);
    });
  }
}

// A column addition that fails for another reason than the column being there leaves the store
// unmarked, so that a later start tries it again.
TEST_F(SecureDbTest, AStoreLackingAnAddedColumnIsNotMarked) {
  const auto file = paths().store_file;
  std::filesystem::create_directories(file.parent_path());
  // A view where the todo table should be: the batch leaves it, and adding its column fails.
  Store::open(file)->with([](Connection& c) { c.execScript("CREATE VIEW local_todos AS SELECT 1 AS id;"); });
  // `start` expects no error: a column that cannot be added does not keep the store from being
  // published, it only withholds the mark.
  SecureStore secure;
  auto store = start(secure);
  ASSERT_TRUE(store);
  store->with([](Connection& c) {
    Statement version = c.prepare("PRAGMA user_version");
    ASSERT_TRUE(version.step());
    EXPECT_NE(version.integer(0), secureSchemaMark());
  });
}

TEST_F(SecureDbTest, StartWithMissingValidAndCorruptStore) {
  // Missing: created.
  { SecureStore secure; ASSERT_TRUE(start(secure)); }
  // Valid: opened as it is.
  {
    SecureStore secure;
    auto store = start(secure);
    test_support::addStudents(*store, 2);
  }
  { SecureStore secure; EXPECT_EQ(countRows(*start(secure), "local_students"), 2); }

  // Corrupt, with nothing to restore from: an error, no store, and the file left alone.
  const auto file = paths().store_file;
  // The log and its index belong to the file being removed and must go with it, or SQLite could
  // take them for those of the new file.
  std::filesystem::remove(file);
  std::filesystem::remove(file.string() + "-wal");
  std::filesystem::remove(file.string() + "-shm");
  // 4096 bytes of 'Z' lack the header a SQLite file starts with, so SQLite rejects the file as not
  // being a database.
  const std::string garbage(4096, 'Z');
  std::ofstream(file, std::ios::binary) << garbage;
  SecureStore secure;
  // Not through `start`, which expects success.
  ASSERT_EQ(InitCryptoKey(secure), std::nullopt);
  const auto error = initSecureDB(secure, paths());
  ASSERT_NE(error, std::nullopt);
  // Only SQLite's own words are looked for, because the prefix depends on the step that fails:
  // "open secure db: " or "create schema: ".
  EXPECT_NE(error->find("not a database"), std::string::npos) << *error;
  EXPECT_FALSE(secure.store());
  EXPECT_THROW(secure.require(kLocalDbNotInitialized), std::runtime_error);
  // The same size as before: the unreadable file was neither replaced by a new store nor cut
  // short.
  EXPECT_EQ(std::filesystem::file_size(file), garbage.size());
}

}  // namespace
}  // namespace kestrowan::core
