#include "records/placeholder_records.h"

#include <optional>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/uuid.h"

namespace kestrowan::records {
namespace {

struct OpinionRow {
  std::string id;
  std::string content;  // sealed as stored
  std::string created_at;
};

std::optional<OpinionRow> opinionOf(core::Connection& c, const std::string& student_id) {
  core::Statement stmt = c.prepare("SELECT id, content, created_at FROM local_opinions WHERE student_id = ?");
  stmt.bindAll(student_id);
  if (!stmt.step()) return std::nullopt;
  return OpinionRow{stmt.text(0), stmt.text(1), stmt.text(2)};
}

// The later text stays the opinion; the other is archived (still sealed, under the same key).
void moveOpinion(core::Connection& c, const std::string& from, const std::string& to) {
  const auto moving = opinionOf(c, from);
  if (!moving) return;
  const auto staying = opinionOf(c, to);
  if (staying) {
    const bool moving_is_later = moving->created_at > staying->created_at;
    const OpinionRow& displaced = moving_is_later ? *staying : *moving;
    c.exec("INSERT INTO local_opinion_histories (id, student_id, content) VALUES (?, ?, ?)", base::newUuid(), to,
           displaced.content);
    c.exec("DELETE FROM local_opinions WHERE id = ?", displaced.id);
  }
  c.exec("UPDATE local_opinions SET student_id = ? WHERE student_id = ?", to, from);
}

void moveAttendance(core::Connection& c, const std::string& from, const std::string& to) {
  // One row per student and day: of two, the later written stays.
  c.exec(
      "DELETE FROM local_attendance WHERE student_id = ?1 AND EXISTS (SELECT 1 FROM local_attendance p "
      "WHERE p.student_id = ?2 AND p.date = local_attendance.date AND p.created_at > local_attendance.created_at)",
      to, from);
  c.exec(
      "DELETE FROM local_attendance WHERE student_id = ?2 AND EXISTS (SELECT 1 FROM local_attendance s "
      "WHERE s.student_id = ?1 AND s.date = local_attendance.date)",
      to, from);
  c.exec("UPDATE local_attendance SET student_id = ? WHERE student_id = ?", to, from);
}

// The remarks are one JSON object per class and subject, keyed by student id. A remark already
// under the new id stays, and the placeholder's key is then left as it is, so no text is lost.
void moveRemarkKeys(core::Connection& c, const std::string& from, const std::string& to) {
  std::vector<std::pair<std::string, std::string>> changed;
  core::Statement rows = c.prepare("SELECT id, results_json FROM local_subject_results WHERE instr(results_json, ?) > 0");
  rows.bindAll(from);
  while (rows.step()) {
    auto object = base::parseJson(rows.text(1));
    if (!object || !object->is_object() || !object->contains(from)) continue;
    const auto existing = object->find(to);
    const bool taken = existing != object->end() && !(existing->is_string() && existing->get<std::string>().empty());
    if (taken) continue;
    (*object)[to] = std::move((*object)[from]);
    object->erase(from);
    changed.emplace_back(rows.text(0), base::dumpJson(*object));
  }
  for (const auto& [id, text] : changed) {
    c.exec("UPDATE local_subject_results SET results_json = ? WHERE id = ?", text, id);
  }
}

}  // namespace

void movePlaceholderRecords(core::Connection& c, const std::string& from, const std::string& to) {
  moveAttendance(c, from, to);
  moveOpinion(c, from, to);
  c.exec("UPDATE local_counseling SET student_id = ? WHERE student_id = ?", to, from);
  c.exec("UPDATE local_opinion_histories SET student_id = ? WHERE student_id = ?", to, from);
  c.exec("UPDATE local_curriculum SET student_id = ? WHERE student_id = ?", to, from);
  moveRemarkKeys(c, from, to);
}

}  // namespace kestrowan::records
