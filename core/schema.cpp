/*
 * Brings a store's tables, indexes and later-added columns up to what this build expects, and
 * records in the file that this was done. prepareSecureSchema compares the file's user_version
 * with a hash of the schema statements and returns at once when they match. Otherwise it runs the
 * batch, the column additions and the settings table, and writes the hash last. The order matters:
 * ALTER TABLE needs its table to exist, and the mark must not precede what it vouches for. Errors
 * of the batch reach the caller, while StoreErrors of the later steps are absorbed.
 */
#include "core/schema.h"

#include <cstdint>
#include <string>

namespace kestrowan::core {

// IF NOT EXISTS compares names only, so editing a column inside a CREATE TABLE here does not alter
// a table that a store already has; that takes an entry in kColumnAdditions. A column may stand in
// both places: local_curriculum.grade does, and its addition simply fails on a new store. The text
// is hashed byte for byte, so even a change of spacing makes every marked store go through
// preparation once more.
const std::string_view kSchemaScript = R"SQL(
CREATE TABLE IF NOT EXISTS local_attendance (
  id TEXT PRIMARY KEY,
  student_id TEXT NOT NULL,
  date TEXT NOT NULL,
  absence_type TEXT NOT NULL,
  remark TEXT DEFAULT '',
  created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_student_date ON local_attendance (student_id, date);

CREATE TABLE IF NOT EXISTS local_opinions (
  id TEXT PRIMARY KEY,
  student_id TEXT NOT NULL UNIQUE,
  content TEXT NOT NULL,
  created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS local_opinion_histories (
  id TEXT PRIMARY KEY,
  student_id TEXT NOT NULL,
  content TEXT NOT NULL,
  created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS local_ai_logs (
  id TEXT PRIMARY KEY,
  prompt_type TEXT NOT NULL,
  input_data TEXT NOT NULL,
  generated_content TEXT NOT NULL,
  created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS local_todos (
  id TEXT PRIMARY KEY,
  title TEXT NOT NULL,
  description TEXT NOT NULL,
  scope TEXT NOT NULL,
  priority INTEGER NOT NULL DEFAULT 0,
  is_completed BOOLEAN NOT NULL DEFAULT 0,
  due_date TEXT,
  created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS local_counseling (
  id TEXT PRIMARY KEY,
  student_id TEXT NOT NULL,
  date TEXT NOT NULL,
  type TEXT NOT NULL,
  content TEXT NOT NULL,
  created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS local_curriculum (
  id TEXT PRIMARY KEY,
  student_id TEXT NOT NULL,
  subject TEXT NOT NULL,
  evaluation_type TEXT NOT NULL,
  score INTEGER NOT NULL,
  grade TEXT NOT NULL DEFAULT '',
  feedback TEXT NOT NULL,
  created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS local_curriculum_versions (
  id TEXT PRIMARY KEY,
  revision TEXT NOT NULL,
  applies_grade_years TEXT NOT NULL,
  notice_date TEXT DEFAULT '',
  source_url TEXT DEFAULT '',
  created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS local_curriculum_standards (
  achievement_code TEXT NOT NULL,
  version_id TEXT NOT NULL REFERENCES local_curriculum_versions (id),
  subject TEXT NOT NULL,
  grade_band TEXT NOT NULL,
  area_name TEXT DEFAULT '',
  content TEXT NOT NULL,
  PRIMARY KEY (achievement_code, version_id)
);

CREATE TABLE IF NOT EXISTS local_curriculum_achievement_levels (
  achievement_code TEXT NOT NULL,
  version_id TEXT NOT NULL,
  level TEXT NOT NULL,
  descriptor TEXT NOT NULL,
  PRIMARY KEY (achievement_code, version_id, level),
  FOREIGN KEY (achievement_code, version_id)
    REFERENCES local_curriculum_standards (achievement_code, version_id)
);

CREATE TABLE IF NOT EXISTS local_users (
  phone TEXT PRIMARY KEY,
  password TEXT NOT NULL,
  profile_json TEXT NOT NULL,
  updated_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS local_linkers (
  id TEXT PRIMARY KEY,
  title TEXT NOT NULL,
  url TEXT NOT NULL,
  student_url TEXT NOT NULL,
  category TEXT NOT NULL,
  is_shared BOOLEAN NOT NULL DEFAULT 0,
  share_teachers BOOLEAN NOT NULL DEFAULT 0,
  share_class BOOLEAN NOT NULL DEFAULT 0,
  target_ids TEXT NOT NULL,
  is_own BOOLEAN NOT NULL DEFAULT 0,
  sort_order INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS local_knowledge (
  id TEXT PRIMARY KEY,
  title TEXT NOT NULL,
  source_type TEXT NOT NULL,
  original_filename TEXT NOT NULL,
  file_url TEXT NOT NULL,
  markdown_content TEXT NOT NULL,
  created_at TEXT NOT NULL,
  user_name TEXT NOT NULL,
  user_grade INTEGER NOT NULL DEFAULT 0,
  user_class_num INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS velmora_drafts (
  doc_id TEXT PRIMARY KEY,
  fields_json TEXT NOT NULL DEFAULT '[]',
  strokes_json TEXT NOT NULL DEFAULT '[]',
  updated_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS local_velmora_drafts_v2 (
  id TEXT PRIMARY KEY,
  title TEXT NOT NULL,
  fields_json TEXT NOT NULL DEFAULT '[]',
  strokes_json TEXT NOT NULL DEFAULT '[]',
  image_paths_json TEXT NOT NULL DEFAULT '[]',
  target_users_json TEXT NOT NULL DEFAULT '[]',
  original_file_name TEXT NOT NULL DEFAULT '',
  updated_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS local_derezor_assets (
  id TEXT PRIMARY KEY,
  asset_type TEXT NOT NULL,
  vector_json TEXT NOT NULL,
  updated_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS offline_registrations (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  payload_json TEXT NOT NULL,
  created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS local_offline_actions (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  method TEXT NOT NULL,
  url TEXT NOT NULL,
  payload_json TEXT NOT NULL,
  created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS local_students (
  id VARCHAR(255) PRIMARY KEY,
  student_number INTEGER NOT NULL,
  name VARCHAR(255) NOT NULL,
  grade INTEGER NOT NULL,
  class_num INTEGER NOT NULL,
  gender VARCHAR(10),
  parent_phone VARCHAR(50),
  parent_phone2 VARCHAR(50),
  parent_consent_code VARCHAR(10),
  is_active BOOLEAN DEFAULT 1,
  updated_at DATETIME DEFAULT CURRENT_TIMESTAMP
);

CREATE TABLE IF NOT EXISTS local_derezor_classes (
  id TEXT PRIMARY KEY,
  grade INTEGER NOT NULL,
  class_num INTEGER NOT NULL,
  role TEXT NOT NULL DEFAULT 'homeroom',
  school_year INTEGER NOT NULL DEFAULT 0,
  label TEXT,
  created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_derezor_class ON local_derezor_classes (grade, class_num, school_year);

CREATE TABLE IF NOT EXISTS local_activity_log (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  action TEXT NOT NULL,
  resource_type TEXT,
  resource_id TEXT,
  detail TEXT,
  created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS idx_activity_created ON local_activity_log (created_at DESC);

CREATE TABLE IF NOT EXISTS local_subject_templates (
  id TEXT PRIMARY KEY,
  grade INTEGER NOT NULL,
  class_num INTEGER NOT NULL,
  subject TEXT NOT NULL,
  sentences_json TEXT NOT NULL DEFAULT '[""]',
  updated_at DATETIME DEFAULT CURRENT_TIMESTAMP
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_subject_tmpl ON local_subject_templates (grade, class_num, subject);

CREATE TABLE IF NOT EXISTS local_subject_results (
  id TEXT PRIMARY KEY,
  grade INTEGER NOT NULL,
  class_num INTEGER NOT NULL,
  subject TEXT NOT NULL,
  results_json TEXT NOT NULL DEFAULT '{}',
  updated_at DATETIME DEFAULT CURRENT_TIMESTAMP
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_subject_res ON local_subject_results (grade, class_num, subject);

CREATE TABLE IF NOT EXISTS local_students_backup (
  id TEXT NOT NULL,
  batch_id TEXT NOT NULL,
  reason TEXT NOT NULL DEFAULT '',
  student_number INTEGER NOT NULL,
  name TEXT NOT NULL,
  grade INTEGER NOT NULL,
  class_num INTEGER NOT NULL,
  gender TEXT,
  parent_phone TEXT,
  parent_phone2 TEXT,
  is_active INTEGER DEFAULT 1,
  backed_up_at TEXT NOT NULL,
  parent_consent_code VARCHAR(10),
  PRIMARY KEY (batch_id, id)
);
CREATE INDEX IF NOT EXISTS idx_lsb_batch ON local_students_backup (batch_id);
)SQL";

// Being deferred, the transaction asks for the write lock only at the first CREATE that has
// something to make, so a store that is already complete is only read.
void createSchema(Connection& connection) {
  // One commit for a new store (not one per table), one read of the schema for an existing one.
  Transaction batch(connection, Transaction::Kind::kDeferred);
  // An error here leaves the function before the commit, so a batch that fails partway keeps none
  // of its tables.
  connection.execScript(kSchemaScript);
  batch.commit();
}

// Table and column names cannot be bound as parameters, so the pieces are joined unquoted and must
// be plain SQL text. For example, local_todos, checklist and TEXT give "ALTER TABLE local_todos
// ADD COLUMN checklist TEXT". The result also goes into the hash, so rewording it changes the
// mark.
std::string ColumnAddition::sql() const {
  return "ALTER TABLE " + std::string(table) + " ADD COLUMN " + std::string(column) + " " + std::string(definition);
}

namespace {

// Absorbs every StoreError, whatever its cause, and reports nothing; a caller that must know the
// outcome has to look for the column afterwards, as everyAddedColumnPresent does.
void runColumnAddition(Connection& connection, const ColumnAddition& addition) {
  try {
    connection.exec(addition.sql());
  } catch (const StoreError&) {
    // The column exists already: the normal case after the first start.
  }
}

void runColumnAdditions(Connection& connection) {
  for (const auto& addition : kColumnAdditions) runColumnAddition(connection, addition);
}

// A failed addition may have failed for another reason than the column existing (a busy or
// full store).
bool columnPresent(Connection& connection, const ColumnAddition& addition) {
  Statement found = connection.prepare("SELECT 1 FROM pragma_table_info(?) WHERE name = ?");
  found.bindAll(addition.table, addition.column);
  return found.step();
}

bool everyAddedColumnPresent(Connection& connection) {
  for (const auto& addition : kColumnAdditions) {
    if (!columnPresent(connection, addition)) return false;
  }
  // The school code column is kept outside kColumnAdditions, so the loop above does not cover it.
  return columnPresent(connection, kAddLocalUsersSchoolCode);
}

}  // namespace

void addStartupColumns(Connection& connection) {
  // One commit for all of them; a failed addition ends only its own statement.
  try {
    // The catch below is reached only when opening or committing this transaction fails, because
    // runColumnAdditions absorbs the StoreErrors of the statements themselves.
    Transaction additions(connection, Transaction::Kind::kDeferred);
    runColumnAdditions(connection);
    // If the commit fails, the additions are run again without a shared transaction; repeating
    // them does no harm, since a column that did get in only makes its own statement fail.
    additions.commit();
    return;
  } catch (const StoreError&) {
  }
  // The transaction could not be had or kept (its additions are undone): each on its own.
  runColumnAdditions(connection);
}

void addLocalUsersSchoolCode(Connection& connection) { runColumnAddition(connection, kAddLocalUsersSchoolCode); }

// Computed once per process, on the first call, and constant afterwards because its inputs are
// compile-time text.
int64_t secureSchemaMark() {
  static const int64_t mark = [] {
    // FNV-1a over the statements, each ended by a NUL so that moving text between two changes it.
    uint32_t hash = 2166136261u;
    const auto add = [&hash](std::string_view text) {
      // The cast keeps bytes from 0x80 up from being sign-extended where char is signed, which
      // would give different marks on different platforms. The unsigned 32-bit product wraps
      // around, as FNV-1a intends.
      for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
      // XOR with zero changes nothing, so the multiplication alone stands for the NUL. Without it
      // "ab" followed by "c" would hash the same as "a" followed by "bc".
      hash *= 16777619u;  // the NUL
    };
    // The order of these calls is part of the mark, as is the order of kColumnAdditions;
    // rearranging either costs each store one more preparation.
    add(kSchemaScript);
    for (const auto& addition : kColumnAdditions) add(addition.sql());
    add(kAddLocalUsersSchoolCode.sql());
    add(kAppSettingsTableSql);
    // Positive in SQLite's signed 32-bit field, and never the 0 of an unmarked file.
    return static_cast<int64_t>((hash & 0x7fffffffu) | 1u);
  }();
  // As an example of the masking, a hash of 0x80000000 loses its top bit and becomes 0, and the
  // low bit then makes it 1.
  return mark;
}

void prepareSecureSchema(Connection& connection) {
  {
    // The scope ends this statement before the schema is changed below. A file that was never
    // marked reads as 0, which secureSchemaMark cannot return.
    Statement version = connection.prepare("PRAGMA user_version");
    // The test is for equality because a hash has no order: a mark left by an older or a newer
    // build leads to a full run alike. On a match the tables are not looked at, so one dropped
    // from a marked store is not made again until the mark changes.
    if (version.step() && version.integer(0) == secureSchemaMark()) return;
  }
  // Not guarded, unlike the steps after it: without the batch's tables the store is unusable, so
  // the StoreError goes to the caller and the mark stays as it was.
  createSchema(connection);
  addStartupColumns(connection);
  addLocalUsersSchoolCode(connection);
  // Left unmarked when anything is missing, so that the next start tries again.
  try {
    connection.exec(kAppSettingsTableSql);
    // The additions hide their errors, so this is where a real failure shows. If a busy store
    // refused the checklist column, for instance, the lookup finds no such column and the function
    // returns without marking.
    if (!everyAddedColumnPresent(connection)) return;
  } catch (const StoreError&) {
    // The store still opens; reads of a setting then give "" and writes report the error.
    return;
  }
  try {
    connection.exec("PRAGMA user_version = " + std::to_string(secureSchemaMark()));
  } catch (const StoreError&) {
    // Unmarked: the next start runs the statements again, which changes nothing.
  }
}

}  // namespace kestrowan::core
