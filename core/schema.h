#pragma once
// The secure store's schema: one batch that creates the 24 tables and 6 indexes when missing,
// the columns added at every start, and the two tables other code creates on first use.
#include <array>
#include <string>
#include <string_view>

#include "core/store.h"

namespace kestrowan::core {

// The tables of the schema batch, in its order (the wipe empties them in this order).
inline constexpr std::array<std::string_view, 24> kSchemaTables = {
    "local_attendance",        "local_opinions",
    "local_opinion_histories", "local_ai_logs",
    "local_todos",             "local_counseling",
    "local_curriculum",        "local_curriculum_versions",
    "local_curriculum_standards", "local_curriculum_achievement_levels",
    "local_users",             "local_linkers",
    "local_knowledge",         "velmora_drafts",
    "local_velmora_drafts_v2", "local_derezor_assets",
    "offline_registrations",   "local_offline_actions",
    "local_students",          "local_derezor_classes",
    "local_activity_log",      "local_subject_templates",
    "local_subject_results",   "local_students_backup",
};

inline constexpr std::array<std::string_view, 6> kSchemaIndexes = {
    "idx_student_date", "idx_derezor_class", "idx_activity_created",
    "idx_subject_tmpl", "idx_subject_res",   "idx_lsb_batch",
};

// The whole schema batch; running it on an existing store changes nothing.
extern const std::string_view kSchemaScript;

// A column added to a table made by an earlier version: "ALTER TABLE <table> ADD COLUMN <column>
// <definition>". An existing column makes the statement fail, which is the normal case.
struct ColumnAddition {
  std::string_view table;
  std::string_view column;
  std::string_view definition;
  std::string sql() const;
};

// Run at every start after the batch, each on its own, errors ignored.
inline constexpr std::array<ColumnAddition, 9> kColumnAdditions = {{
    {"local_curriculum", "grade", "TEXT NOT NULL DEFAULT ''"},
    {"local_attendance", "counted_days", "REAL DEFAULT 1.0"},
    {"local_attendance", "has_app", "BOOLEAN DEFAULT 0"},
    {"local_attendance", "has_report", "BOOLEAN DEFAULT 0"},
    {"local_attendance", "has_abs_report", "BOOLEAN DEFAULT 0"},
    {"local_students", "parent_consent_code", "VARCHAR(10)"},
    {"local_todos", "checklist", "TEXT"},
    // Roster batches keep the consent code, so a restored student gets it back.
    {"local_students_backup", "parent_consent_code", "VARCHAR(10)"},
    // A student added offline and edited after its add went out: that add's body (encrypted), by
    // which the server's student is recognised.
    {"local_students", "sent_add", "TEXT"},
}};

// Run by initSecureDB before the store is published and by the offline sign-in cache before
// each save.
inline constexpr ColumnAddition kAddLocalUsersSchoolCode = {"local_users", "school_code", "TEXT DEFAULT ''"};

// Made outside the batch: the settings table by initSecureDB at every start, the page cache by
// its owner before each use.
inline constexpr std::string_view kAppSettingsTableSql =
    "CREATE TABLE IF NOT EXISTS app_settings ("
    "key TEXT PRIMARY KEY, "
    "value TEXT NOT NULL, "
    "updated_at DATETIME DEFAULT CURRENT_TIMESTAMP)";
inline constexpr std::string_view kTempConvertedPagesTableSql =
    "CREATE TABLE IF NOT EXISTS temp_converted_pages ("
    "session_id TEXT NOT NULL, "
    "page_idx INTEGER NOT NULL, "
    "image_data BLOB NOT NULL, "
    "PRIMARY KEY (session_id, page_idx))";

// Throws StoreError when the batch fails.
void createSchema(Connection& connection);
// The start-up column additions, errors ignored.
void addStartupColumns(Connection& connection);
// The school_code addition of local_users, errors ignored.
void addLocalUsersSchoolCode(Connection& connection);

// The batch, the column additions, the school code and the settings table, skipped when the
// file carries this build's mark of them (its user_version): parsing them is most of opening the
// store, and a later start of the same build finds every table and column already there. The
// mark is written once all of them went through and every added column is there. Throws
// StoreError when the batch fails.
void prepareSecureSchema(Connection& connection);
// This build's mark: a hash of every statement above, never 0 (a file no build has marked). A
// step of preparation added outside these statements must be added to the hash as well.
int64_t secureSchemaMark();

}  // namespace kestrowan::core
