/*
 * Moves the personal roster between the database and the in-memory form keyed by student id.
 * readLocalRoster loads the local_students table and applyRoster changes that table from one
 * roster to another, while readKeptState and writeKeptState hold a separate encrypted copy of a
 * roster state in app_settings. All four work on the connection they are given and open no
 * transaction themselves, so a caller that needs several steps to succeed or fail together has to
 * provide one.
 */
#include "session/personal_roster_store.h"

#include "core/owner_mark.h"

namespace kestrowan::session {

RosterById readLocalRoster(core::Connection& c, const core::Crypto& crypto) {
  RosterById out;
  // Null texts are read as empty and a null is_active as 1, so such a student counts as active.
  core::Statement rows = c.prepare(
      "SELECT id, grade, class_num, student_number, COALESCE(name, ''), COALESCE(gender, ''), "
      "COALESCE(parent_phone, ''), COALESCE(parent_phone2, ''), COALESCE(parent_consent_code, ''), "
      "COALESCE(is_active, 1) FROM local_students");
  while (rows.step()) {
    const std::string id = rows.text(0);
    const base::Json object = {{"class_num", rows.integer(2)},
                               {"gender", rows.text(5)},
                               {"grade", rows.integer(1)},
                               {"is_active", rows.integer(9) != 0},
                               {"name", rows.text(4)},
                               {"number", rows.integer(3)},
                               {"parent_consent_code", crypto.decryptLocalPhone(rows.text(8))},
                               {"parent_phone", crypto.decryptLocalPhone(rows.text(6))},
                               {"parent_phone2", crypto.decryptLocalPhone(rows.text(7))}};
    // Passing through canonicalStudent gives the students one common form, on which the equality
    // test in applyRoster depends.
    out[id] = canonicalStudent(object, id);
  }
  return out;
}

// `from` should be what the table holds now: rows are deleted or skipped on its word alone, and a
// row whose id is in neither roster stays as it is.
void applyRoster(core::Connection& c, const core::Crypto& crypto, const RosterById& from, const RosterById& to) {
  for (const auto& [id, _] : from) {
    if (!to.count(id)) c.exec("DELETE FROM local_students WHERE id = ?", id);
  }
  // The update on conflict changes only the listed columns and keeps the existing row.
  core::Statement upsert = c.prepare(
      "INSERT INTO local_students (id, grade, class_num, student_number, name, gender, parent_phone, parent_phone2, "
      "parent_consent_code, is_active) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
      "ON CONFLICT (id) DO UPDATE SET grade = excluded.grade, class_num = excluded.class_num, "
      "student_number = excluded.student_number, name = excluded.name, gender = excluded.gender, "
      "parent_phone = excluded.parent_phone, parent_phone2 = excluded.parent_phone2, "
      "parent_consent_code = excluded.parent_consent_code, is_active = excluded.is_active");
  for (const auto& [id, s] : to) {
    const auto was = from.find(id);
    // Unchanged students are not written: with 30 students in both rosters and one new phone
    // number, a single upsert runs.
    if (was != from.end() && was->second == s) continue;
    // The statement is prepared once and has to be reset before it can be bound and run again.
    upsert.reset();
    upsert.bindAll(id, s["grade"].get<int>(), s["class_num"].get<int>(), s["number"].get<int>(),
                   s["name"].get<std::string>(), s["gender"].get<std::string>(),
                   crypto.encryptLocalPhone(s["parent_phone"].get<std::string>()),
                   crypto.encryptLocalPhone(s["parent_phone2"].get<std::string>()),
                   crypto.encryptLocalPhone(s["parent_consent_code"].get<std::string>()),
                   s["is_active"].get<bool>() ? 1 : 0);
    upsert.run();
  }
}

// Gives nullopt when there is no record or it does not have the expected shape. A record with an
// empty student list is still a valid state.
std::optional<RosterState> readKeptState(core::Connection& c, const core::Crypto& crypto) {
  core::Statement stmt = c.prepare("SELECT value FROM app_settings WHERE key = ?");
  stmt.bindAll(core::kPersonalRosterCopyKey);
  if (!stmt.step()) return std::nullopt;
  const auto parsed = base::parseJson(crypto.Decrypt(stmt.text(0)));
  if (!parsed) return std::nullopt;
  // The list may be the whole document or its `users` member; a bare array is wrapped into the
  // object form before it is converted below.
  const base::Json* users = parsed->is_array() ? &*parsed : nullptr;
  if (parsed->is_object()) {
    const auto it = parsed->find("users");
    if (it != parsed->end() && it->is_array()) users = &*it;
  }
  if (users == nullptr) return std::nullopt;
  // Every kept student has its id; one without means the record is not ours.
  for (const base::Json& student : *users) {
    if (!student.is_object() || !student.contains("id") || !student["id"].is_string()) return std::nullopt;
  }
  // rosterFromDocument needs this argument, but its content is dropped: each student was just
  // checked to carry an id.
  LocalIds unused;
  return rosterFromDocument(parsed->is_array() ? base::Json{{"users", *parsed}} : *parsed, unused);
}

// One row holds the whole state, so each write replaces the copy before it.
void writeKeptState(core::Connection& c, const core::Crypto& crypto, const RosterState& state) {
  c.exec(
      "INSERT INTO app_settings (key, value, updated_at) VALUES (?, ?, CURRENT_TIMESTAMP) "
      "ON CONFLICT (key) DO UPDATE SET value = excluded.value, updated_at = CURRENT_TIMESTAMP",
      core::kPersonalRosterCopyKey, crypto.Encrypt(base::dumpJson(rosterDocument(state))));
}

}  // namespace kestrowan::session
