#include "records/roster_sync.h"

#include <map>
#include <optional>
#include <vector>

#include "base/utf8_text.h"
#include "core/op_error.h"
#include "core/store_failure.h"
#include "core/store_messages.h"
#include "records/json_input.h"
#include "records/placeholder_records.h"
#include "records/student.h"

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

// The placeholder on the listed student's seat under the same name is that student, added here
// while the server was away: its records move to the server's id and it gives way. A placeholder
// whose seat the server gives another name stays, records and all.
void takeOverPlaceholders(core::Connection& c, const Student& s) {
  if (!fillsSeat(s)) return;
  std::vector<std::string> same;
  core::Statement find = c.prepare(
      "SELECT id, name FROM local_students WHERE substr(id, 1, 6) = 'local_' AND grade = ? AND class_num = ? "
      "AND student_number = ?");
  find.bindAll(s.grade, s.class_num, s.number);
  while (find.step()) {
    if (base::trimSpace(find.text(1)) == base::trimSpace(s.name)) same.push_back(find.text(0));
  }
  for (const std::string& id : same) {
    movePlaceholderRecords(c, id, s.id);
    c.exec("DELETE FROM local_students WHERE id = ?", id);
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
  try {
    handle.store->with([&](core::Connection& c) {
      core::Transaction tx(c);
      for (const auto& row : rows) takeOverPlaceholders(c, row.student);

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
      tx.commit();
    });
  } catch (const core::StoreError& e) {
    throw core::OpError(core::storeFailureText(e));
  }
  startBackupCopy();
}

void RosterSync::MergeLocalStudentsConfig(int /*grade*/, int /*class_num*/, const std::string& list_json) {
  const auto handle = secure_.require(core::kLocalDbNotInitializedKo);
  if (pendingRosterWrites() > 0) return;
  const std::vector<ListedRow> rows = readList(parseObjectArrayText(list_json), *handle.crypto);
  if (rows.empty()) return;

  try {
    handle.store->with([&](core::Connection& c) {
      core::Transaction tx(c);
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
        takeOverPlaceholders(c, s);
        upsert.bindAll(s.id, s.number, s.name, s.grade, s.class_num, s.gender, row.phone, row.phone2, s.is_active);
        upsert.run();
        upsert.reset();
      }
      tx.commit();
    });
  } catch (const core::StoreError& e) {
    throw core::OpError(core::storeFailureText(e));
  }
  startBackupCopy();
}

}  // namespace kestrowan::records
