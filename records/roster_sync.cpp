#include "records/roster_sync.h"

#include <map>
#include <optional>
#include <vector>

#include "base/log.h"
#include "base/utf8_text.h"
#include "core/op_error.h"
#include "core/store_failure.h"
#include "core/store_messages.h"
#include "records/json_input.h"
#include "records/path_segment.h"
#include "records/placeholder_records.h"
#include "records/placeholder_sent.h"
#include "records/roster.h"
#include "records/student.h"
#include "records/student_writes.h"

namespace kestrowan::records {
namespace {

std::string waitingMessage(int count) {
  return "동기화 대기 중인 오프라인 학생 변경사항(" + std::to_string(count) +
         "건)이 존재합니다. 온라인 상태에서 변경사항이 서버에 자동 전송될 때까지 잠시만 기다려주세요.";
}

// A listed student with its phones in stored form.
struct ListedRow {
  Student student;
  std::string phone;
  std::string phone2;
};

std::vector<ListedRow> readList(const base::Json& list, const core::Crypto& crypto) {
  std::vector<ListedRow> rows;
  rows.reserve(list.size());
  try {
    for (const auto& object : list) {
      ListedRow row{readListedStudent(object), {}, {}};
      row.phone = crypto.encryptLocalPhone(row.student.parent_phone);
      row.phone2 = crypto.encryptLocalPhone(row.student.parent_phone2);
      rows.push_back(std::move(row));
    }
  } catch (const core::CryptoError& e) {
    throw core::OpError(e.what());
  }
  return rows;
}

bool fillsSeat(const Student& s) { return s.grade > 0 && s.class_num > 0 && s.number > 0; }

// A placeholder that gave way to the server's student, and what it hands over.
struct TakenOver {
  std::string server_id;
  std::string stored_code;  // the consent code as its column holds it
  // The placeholder's fields when it was edited after its add went out: the server has the add's.
  std::optional<Student> edit;
  std::string stored_phone;
  std::string stored_phone2;
};

bool sameName(const std::string& a, const std::string& b) { return base::trimSpace(a) == base::trimSpace(b); }

bool sameContent(const Student& a, const Student& b) {
  return a.number == b.number && a.name == b.name && a.gender == b.gender && a.parent_phone == b.parent_phone &&
         a.parent_phone2 == b.parent_phone2 && a.parent_consent_code == b.parent_consent_code;
}

// The placeholder on the listed student's seat under the same name is that student, added here
// while the server was away; so is one whose add went out with that seat and name and that was
// edited since. Its records move to the server's id and it gives way. A placeholder whose seat
// the server gives another name stays, records and all.
void takeOverPlaceholders(core::Connection& c, const core::Crypto& crypto, const Student& s,
                          std::vector<TakenOver>& taken) {
  if (!fillsSeat(s)) return;
  std::vector<std::string> ids;
  core::Statement find = c.prepare(
      "SELECT id, student_number, name, gender, parent_phone, parent_phone2, parent_consent_code, sent_add "
      "FROM local_students WHERE substr(id, 1, 6) = 'local_' AND grade = ? AND class_num = ? "
      "AND (student_number = ? OR sent_add IS NOT NULL)");
  find.bindAll(s.grade, s.class_num, s.number);
  while (find.step()) {
    const std::optional<Student> sent = sentFields(crypto, find.optText(7));
    const bool now = find.integer(1) == s.number && sameName(find.text(2), s.name);
    const bool as_sent = sent && sent->grade == s.grade && sent->class_num == s.class_num &&
                         sent->number == s.number && sameName(sent->name, s.name);
    if (!now && !as_sent) continue;
    TakenOver t{s.id, find.text(6), std::nullopt, find.text(4), find.text(5)};
    if (sent) {
      Student current;
      current.number = find.integer(1);
      current.name = find.text(2);
      current.gender = find.text(3);
      current.parent_phone = crypto.decryptLocalPhone(t.stored_phone);
      current.parent_phone2 = crypto.decryptLocalPhone(t.stored_phone2);
      current.parent_consent_code = crypto.decryptLocalPhone(t.stored_code);
      if (!sameContent(current, *sent)) t.edit = std::move(current);
    }
    ids.push_back(find.text(0));
    taken.push_back(std::move(t));
  }
  for (const std::string& id : ids) {
    movePlaceholderRecords(c, id, s.id);
    c.exec("DELETE FROM local_students WHERE id = ?", id);
  }
}

struct PendingUpdate {
  std::string path;
  std::string body;
};

// Once the server's rows are written: a server student without a consent code gets the
// placeholder's (the guardians were given that one), and an edit the server never had is kept
// here and becomes an update of the server's id.
std::vector<PendingUpdate> handOver(core::Connection& c, const core::Crypto& crypto,
                                    const std::vector<TakenOver>& taken) {
  std::vector<PendingUpdate> updates;
  for (const TakenOver& t : taken) {
    if (!t.stored_code.empty()) {
      c.exec("UPDATE local_students SET parent_consent_code = ? WHERE id = ? "
             "AND (parent_consent_code IS NULL OR parent_consent_code = '')",
             t.stored_code, t.server_id);
    }
    if (!t.edit) continue;
    c.exec("UPDATE local_students SET student_number = ?, name = ?, gender = ?, parent_phone = ?, parent_phone2 = ?, "
           "updated_at = CURRENT_TIMESTAMP WHERE id = ?",
           t.edit->number, t.edit->name, t.edit->gender, t.stored_phone, t.stored_phone2, t.server_id);
    Student sent = *t.edit;
    core::Statement code = c.prepare("SELECT parent_consent_code FROM local_students WHERE id = ?");
    code.bindAll(t.server_id);
    if (code.step()) sent.parent_consent_code = crypto.decryptLocalPhone(code.text(0));
    if (const auto segment = encodePathSegment(t.server_id)) {
      updates.push_back({kStudentPathPrefix + *segment, updateStudentBody(sent)});
    }
  }
  return updates;
}

void queueUpdates(RosterWriteQueue& queue, const std::vector<PendingUpdate>& updates) {
  for (const auto& u : updates) {
    try {
      queue.queueWrite("PUT", u.path, u.body);
    } catch (const std::exception& e) {
      // The edit stands here; the server keeps the add's fields until the student is edited again.
      base::logf("[Roster] queueing the update of a student taken over failed: {}", e.what());
    }
  }
}

}  // namespace

int RosterSync::pendingRosterWrites() {
  try {
    return queue_.pendingRosterWrites();
  } catch (const std::exception&) {
    return 0;
  }
}

void RosterSync::startBackupCopy() {
  if (replicate_to_backup_) copies_.start(replicate_to_backup_);
}

void RosterSync::SyncLocalStudentsConfig(int grade, int class_num, const std::string& list_json) {
  const auto handle = secure_.require(core::kLocalDbNotInitializedKo);
  if (const int waiting = pendingRosterWrites(); waiting > 0) throw core::OpError(waitingMessage(waiting));
  const base::Json list = parseObjectArrayText(list_json);

  if (list.empty()) {
    // An empty answer from the server never empties a class.
    int64_t present = 0;
    try {
      present = handle.store->with([&](core::Connection& c) {
        core::Statement stmt = c.prepare("SELECT COUNT(*) FROM local_students WHERE grade = ? AND class_num = ?");
        stmt.bindAll(grade, class_num);
        return stmt.step() ? stmt.integer(0) : int64_t{0};
      });
    } catch (const core::StoreError& e) {
      // Unknown means "maybe not empty": an empty list must not empty the class on a guess.
      throw core::OpError(core::storeFailureText(e));
    }
    if (present > 0) return;
  }

  try {
    backup_.backupStudentsByClass(grade, class_num, kReasonSyncOverwrite);
  } catch (const core::OpError&) {
    // The sync goes on without its batch.
  }

  const std::vector<ListedRow> rows = readList(list, *handle.crypto);
  std::vector<PendingUpdate> updates;
  try {
    handle.store->with([&](core::Connection& c) {
      core::Transaction tx(c);
      std::vector<TakenOver> taken;
      for (const auto& row : rows) takeOverPlaceholders(c, *handle.crypto, row.student, taken);

      // Consent codes live only here: a student that comes back under the same id keeps the code
      // its guardians were given.
      std::map<std::string, std::optional<std::string>> kept_codes;
      core::Statement codes = c.prepare(
          "SELECT id, parent_consent_code FROM local_students WHERE grade = ? AND class_num = ? "
          "AND substr(id, 1, 6) <> 'local_'");
      codes.bindAll(grade, class_num);
      while (codes.step()) {
        if (!codes.isNull(0)) kept_codes.emplace(codes.text(0), codes.optText(1));
      }

      c.exec("DELETE FROM local_students WHERE grade = ? AND class_num = ? AND substr(id, 1, 6) <> 'local_'", grade,
             class_num);

      core::Statement insert = c.prepare(
          "INSERT INTO local_students (id, student_number, name, grade, class_num, gender, parent_phone, "
          "parent_phone2, is_active, parent_consent_code) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
      for (const auto& row : rows) {
        const Student& s = row.student;
        std::optional<std::string> code;
        if (const auto it = kept_codes.find(s.id); it != kept_codes.end()) code = it->second;
        insert.bindAll(s.id, s.number, s.name, s.grade, s.class_num, s.gender, row.phone, row.phone2, s.is_active,
                       code);
        insert.run();
        insert.reset();
      }
      updates = handOver(c, *handle.crypto, taken);
      tx.commit();
    });
  } catch (const core::StoreError& e) {
    throw core::OpError(core::storeFailureText(e));
  }
  queueUpdates(queue_, updates);
  startBackupCopy();
}

void RosterSync::MergeLocalStudentsConfig(int /*grade*/, int /*class_num*/, const std::string& list_json) {
  const auto handle = secure_.require(core::kLocalDbNotInitializedKo);
  if (pendingRosterWrites() > 0) return;
  const std::vector<ListedRow> rows = readList(parseObjectArrayText(list_json), *handle.crypto);
  if (rows.empty()) return;

  std::vector<PendingUpdate> updates;
  try {
    handle.store->with([&](core::Connection& c) {
      core::Transaction tx(c);
      std::vector<TakenOver> taken;
      // The consent code and the time of the last local edit stay on an updated row.
      core::Statement upsert = c.prepare(
          "INSERT INTO local_students (id, student_number, name, grade, class_num, gender, parent_phone, "
          "parent_phone2, is_active) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
          "ON CONFLICT (id) DO UPDATE SET student_number = excluded.student_number, name = excluded.name, "
          "grade = excluded.grade, class_num = excluded.class_num, gender = excluded.gender, "
          "parent_phone = excluded.parent_phone, parent_phone2 = excluded.parent_phone2, "
          "is_active = excluded.is_active");
      for (const auto& row : rows) {
        const Student& s = row.student;
        takeOverPlaceholders(c, *handle.crypto, s, taken);
        upsert.bindAll(s.id, s.number, s.name, s.grade, s.class_num, s.gender, row.phone, row.phone2, s.is_active);
        upsert.run();
        upsert.reset();
      }
      updates = handOver(c, *handle.crypto, taken);
      tx.commit();
    });
  } catch (const core::StoreError& e) {
    throw core::OpError(core::storeFailureText(e));
  }
  queueUpdates(queue_, updates);
  startBackupCopy();
}

}  // namespace kestrowan::records
