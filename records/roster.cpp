#include "records/roster.h"

#include <array>
#include <optional>

#include "base/log.h"
#include "base/utf8_text.h"
#include "core/op_error.h"
#include "core/store_failure.h"
#include "core/store_messages.h"
#include "records/consent_code.h"
#include "records/json_input.h"
#include "records/path_segment.h"
#include "records/placeholder_sent.h"
#include "records/student.h"
#include "records/student_writes.h"

namespace kestrowan::records {
namespace {

constexpr char kSelectStudents[] =
    "SELECT id, student_number, name, grade, class_num, gender, parent_phone, parent_phone2, parent_consent_code, "
    "is_active FROM local_students ";

// The records kept under a student's id, emptied before the student goes.
constexpr std::array<const char*, 4> kRelatedTables = {"local_attendance", "local_counseling", "local_opinions",
                                                       "local_curriculum"};

std::string placeholders(size_t count) {
  std::string marks;
  marks.reserve(count * 3);
  for (size_t i = 0; i < count; ++i) marks += i == 0 ? "?" : ", ?";
  return marks;
}

// Runs "DELETE FROM <table> WHERE <column> IN (?, ...)" with one parameter per id.
int deleteWhereIdIn(core::Connection& c, const std::string& table, const std::string& column,
                    const std::vector<std::string>& ids) {
  core::Statement stmt = c.prepare("DELETE FROM " + table + " WHERE " + column + " IN (" + placeholders(ids.size()) + ")");
  for (size_t i = 0; i < ids.size(); ++i) stmt.bind(static_cast<int>(i) + 1, ids[i]);
  return stmt.run();
}

void deleteRelatedRecords(core::Connection& c, const std::vector<std::string>& ids) {
  for (const char* table : kRelatedTables) {
    try {
      deleteWhereIdIn(c, table, "student_id", ids);
    } catch (const core::StoreError&) {
      // The student goes even when one of its records cannot.
    }
  }
}

int64_t requireNumber(const base::Json& object, const char* key) {
  const auto value = wholeNumberField(object, key);
  if (!value) throw core::OpError(std::string("student field \"") + key + "\" must be a JSON number");
  return *value;
}

std::string encrypted(const core::Crypto& crypto, const std::string& value) {
  try {
    return crypto.encryptLocalPhone(value);
  } catch (const core::CryptoError& e) {
    throw core::OpError(e.what());
  }
}

// Whether a student's grade, class and active flag are read from the page's object: an insert
// places the student, an edit never moves one.
enum class Placement { kRead, kKept };

// A student as the page sends it to be inserted or edited.
Student studentFromInput(const base::Json& object, Placement placement) {
  Student s;
  s.id = textField(object, "id");
  s.number = requireNumber(object, "number");
  if (placement == Placement::kRead) {
    s.grade = requireNumber(object, "grade");
    s.class_num = requireNumber(object, "class_num");
    s.is_active = trueField(object, "is_active");
  }
  s.name = textField(object, "name");
  s.gender = textField(object, "gender");
  s.parent_phone = textField(object, "parent_phone");
  s.parent_phone2 = textField(object, "parent_phone2");
  s.parent_consent_code = textField(object, "parent_consent_code");
  return s;
}

// The contact fields as the store keeps them.
struct SealedContact {
  std::string phone;
  std::string phone2;
  std::string code;
};

SealedContact sealContact(const core::Crypto& crypto, const Student& s) {
  return {encrypted(crypto, s.parent_phone), encrypted(crypto, s.parent_phone2), encrypted(crypto, s.parent_consent_code)};
}

std::optional<Student> readRow(const core::Statement& row, const core::Crypto& crypto) {
  for (const int column : {0, 1, 2, 3, 4}) {
    if (row.isNull(column)) return std::nullopt;
  }
  Student s;
  s.id = row.text(0);
  s.number = row.integer(1);
  s.name = row.text(2);
  s.grade = row.integer(3);
  s.class_num = row.integer(4);
  s.gender = row.text(5);
  s.parent_phone = crypto.decryptLocalPhone(row.text(6));
  s.parent_phone2 = crypto.decryptLocalPhone(row.text(7));
  s.parent_consent_code = crypto.decryptLocalPhone(row.text(8));
  s.is_active = row.integer(9) != 0;
  return s;
}

std::optional<Student> storedStudent(core::Store& store, const core::Crypto& crypto, const std::string& id) {
  try {
    return store.with([&](core::Connection& c) -> std::optional<Student> {
      core::Statement stmt = c.prepare(std::string(kSelectStudents) + "WHERE id = ?");
      stmt.bindAll(id);
      return stmt.step() ? readRow(stmt, crypto) : std::nullopt;
    });
  } catch (const core::StoreError&) {
    return std::nullopt;
  }
}

// An unreadable mark counts as none: the edit then looks for a waiting add, as before any mark.
bool sentAddKept(core::Store& store, const std::string& id) {
  try {
    return store.with([&](core::Connection& c) { return placeholderMarkedSent(c, id); });
  } catch (const core::StoreError&) {
    return false;
  }
}

}  // namespace

void Roster::queue(const std::string& method, const std::string& path, const std::string& body) {
  try {
    queue_.queueWrite(method, path, body);
  } catch (const std::exception& e) {
    // The local change stands; the server learns of it through a later sync of the roster.
    base::logf("[Roster] queueing {} {} failed: {}", method, path, e.what());
  }
}

std::string Roster::GetLocalStudents(int grade, int class_num) {
  return listLocalStudents(grade, class_num).value_or("[]");
}

std::optional<std::string> Roster::listLocalStudents(int grade, int class_num) {
  const auto handle = secure_.get();
  if (!handle) return std::nullopt;
  std::string list = "[";
  list.reserve(listing_size_.load(std::memory_order_relaxed));
  try {
    handle.store->with([&](core::Connection& c) {
      core::Statement stmt = [&] {
        if (grade == 0 && class_num == 0) {
          return c.prepare(std::string(kSelectStudents) + "ORDER BY grade, class_num, student_number");
        }
        if (class_num != 0 || grade < 1) {
          auto s = c.prepare(std::string(kSelectStudents) + "WHERE grade = ? AND class_num = ? ORDER BY student_number");
          s.bindAll(grade, class_num);
          return s;
        }
        auto s = c.prepare(std::string(kSelectStudents) + "WHERE grade = ? ORDER BY class_num, student_number");
        s.bindAll(grade);
        return s;
      }();
      while (stmt.step()) {
        const auto student = readRow(stmt, *handle.crypto);
        if (!student) continue;
        if (list.size() > 1) list += ',';
        appendStudentJson(list, *student);
      }
    });
  } catch (const core::StoreError&) {
    return std::nullopt;
  }
  list += ']';
  if (grade == 0 && class_num == 0) listing_size_.store(list.size() + list.size() / 8, std::memory_order_relaxed);
  return list;
}

void Roster::InsertLocalStudent(const std::string& student_json) {
  const auto handle = secure_.require(core::kLocalDbUninitialized);
  const base::Json object = parseObjectText(student_json);

  Student s = studentFromInput(object, Placement::kRead);
  // A code of blanks would be stored empty, leaving the guardian without a code.
  if (base::trimSpace(s.parent_consent_code).empty()) {
    try {
      s.parent_consent_code = generateRandomLocalConsentCode();
    } catch (const std::exception& e) {
      throw core::OpError(e.what());
    }
  }

  const SealedContact sealed = sealContact(*handle.crypto, s);
  try {
    handle.store->with([&](core::Connection& c) {
      c.exec(
          "INSERT INTO local_students (id, student_number, name, grade, class_num, gender, parent_phone, "
          "parent_phone2, parent_consent_code, is_active) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
          s.id, s.number, s.name, s.grade, s.class_num, s.gender, sealed.phone, sealed.phone2, sealed.code,
          s.is_active);
    });
  } catch (const core::StoreError& e) {
    throw core::OpError(core::storeFailureText(e));
  }

  activity_.logActivity("student.create", "student", s.id,
                        std::to_string(s.grade) + "학년 " + std::to_string(s.class_num) + "반 " +
                            std::to_string(s.number) + "번 " + s.name);

  queue("POST", kAddStudentPath, addStudentBody(s));
}

namespace {

// The add's body names no id: it is the one whose fields are the placeholder's stored ones.
std::function<bool(const std::string&)> isAddOf(const Student& before) {
  return [before](const std::string& body) {
    const auto object = base::parseJson(body);
    if (!object || !object->is_object()) return false;
    const auto trimmed = [&](const char* key) { return base::trimSpace(base::jsonString(*object, key)); };
    return base::jsonInt(*object, "grade") == before.grade && base::jsonInt(*object, "class_num") == before.class_num &&
           base::jsonInt(*object, "number") == before.number && base::jsonString(*object, "name") == before.name &&
           base::jsonString(*object, "gender") == before.gender && trimmed("parent_phone") == before.parent_phone &&
           trimmed("parent_phone2") == before.parent_phone2 &&
           trimmed("parent_consent_code") == before.parent_consent_code;
  };
}

}  // namespace

Roster::QueuedAdd Roster::replaceQueuedAdd(const Student& before, const Student& edited) {
  try {
    return queue_.replaceQueuedWrite("POST", kAddStudentPath, isAddOf(before), addStudentBody(edited))
               ? QueuedAdd::kRewritten
               : QueuedAdd::kGone;
  } catch (const std::exception& e) {
    base::logf("[Roster] updating the queued add of a local student failed: {}", e.what());
    return QueuedAdd::kUnknown;
  }
}

void Roster::rememberSentAdd(core::Store& store, const core::Crypto& crypto, const Student& sent) {
  try {
    store.with([&](core::Connection& c) { markPlaceholderSent(c, crypto, sent.id, sent); });
  } catch (const std::exception& e) {
    base::logf("[Roster] keeping the sent add of a local student failed: {}", e.what());
  }
}

void Roster::UpdateLocalStudent(const std::string& student_json) {
  const auto handle = secure_.require(core::kLocalDbUninitialized);
  const base::Json object = parseObjectText(student_json);

  Student s = studentFromInput(object, Placement::kKept);

  const core::Crypto& crypto = *handle.crypto;
  const SealedContact sealed = sealContact(crypto, s);
  // A placeholder's add may still wait in the queue with the fields before this edit.
  const std::optional<Student> before = isLocalPlaceholder(s.id) ? storedStudent(*handle.store, crypto, s.id) : std::nullopt;
  const bool before_sent = before && sentAddKept(*handle.store, s.id);
  try {
    // Grade, class and the active flag stay: an edit never moves a student.
    handle.store->with([&](core::Connection& c) {
      c.exec(
          "UPDATE local_students SET student_number = ?, name = ?, gender = ?, parent_phone = ?, parent_phone2 = ?, "
          "parent_consent_code = ?, updated_at = CURRENT_TIMESTAMP WHERE id = ?",
          s.number, s.name, s.gender, sealed.phone, sealed.phone2, sealed.code, s.id);
    });
  } catch (const core::StoreError& e) {
    throw core::OpError(core::storeFailureText(e));
  }

  activity_.logActivity("student.update", "student", s.id, std::to_string(s.number) + "번 " + s.name);
  if (isLocalPlaceholder(s.id)) {
    // The server knows the student only through that add, so a waiting add carries the edit. One
    // already sent is out of reach: the fields it went with are kept, so that the sync taking the
    // server's student over recognises it and sends this edit as an update of its id.
    if (before && !before_sent) {
      s.grade = before->grade;
      s.class_num = before->class_num;
      if (replaceQueuedAdd(*before, s) == QueuedAdd::kGone) rememberSentAdd(*handle.store, crypto, *before);
    }
    return;
  }
  const auto segment = encodePathSegment(s.id);
  if (!segment) {
    // An empty or dot id would address another resource than the student.
    base::logLine("[Roster] student update not queued: the id names no single student");
    return;
  }
  queue("PUT", kStudentPathPrefix + *segment, updateStudentBody(s));
}

void Roster::DeleteLocalStudentBatch(const std::vector<std::string>& ids) {
  const auto handle = secure_.get();
  if (!handle || ids.empty()) return;
  std::vector<Student> placeholders;
  for (const auto& id : ids) {
    if (!isLocalPlaceholder(id)) continue;
    if (auto stored = storedStudent(*handle.store, *handle.crypto, id)) placeholders.push_back(std::move(*stored));
  }
  try {
    handle.store->with([&](core::Connection& c) {
      deleteRelatedRecords(c, ids);
      deleteWhereIdIn(c, "local_students", "id", ids);
    });
  } catch (const core::StoreError& e) {
    throw core::OpError(core::storeFailureText(e));
  }
  // A placeholder's add that has not gone out yet would bring the deleted student back with the
  // next sync; one already sent cannot be taken back from here.
  for (const auto& p : placeholders) {
    try {
      queue_.dropQueuedWrite("POST", kAddStudentPath, isAddOf(p));
    } catch (const std::exception& e) {
      base::logf("[Roster] removing the queued add of a deleted local student failed: {}", e.what());
    }
  }

  activity_.logActivity("student.delete", "student", "", std::to_string(ids.size()) + "명 삭제");
  base::Json server_ids = base::Json::array();
  for (const auto& id : ids) {
    if (!isLocalPlaceholder(id)) server_ids.push_back(id);
  }
  if (server_ids.empty()) return;
  base::Json body = base::Json::object();
  body["ids"] = std::move(server_ids);
  queue("POST", kDeleteStudentsBatchPath, base::dumpJson(body));
}

void Roster::ClearLocalClass(int grade, int class_num) {
  const auto handle = secure_.get();
  if (!handle) return;
  try {
    handle.store->with([&](core::Connection& c) {
      std::vector<std::string> ids;
      try {
        core::Statement stmt = c.prepare("SELECT id FROM local_students WHERE grade = ? AND class_num = ?");
        stmt.bindAll(grade, class_num);
        while (stmt.step()) {
          if (!stmt.isNull(0)) ids.push_back(stmt.text(0));
        }
      } catch (const core::StoreError&) {
        ids.clear();
      }
      if (!ids.empty()) deleteRelatedRecords(c, ids);
      c.exec("DELETE FROM local_students WHERE grade = ? AND class_num = ?", grade, class_num);
    });
  } catch (const core::StoreError& e) {
    throw core::OpError(core::storeFailureText(e));
  }
  queue("DELETE",
        "/api/core/users/students-by-class?grade=" + std::to_string(grade) + "&class_num=" + std::to_string(class_num),
        "");
}

int Roster::CountLocalStudents() {
  const auto store = secure_.store();
  if (!store) return 0;
  try {
    return store->with([](core::Connection& c) {
      core::Statement stmt = c.prepare("SELECT COUNT(*) FROM local_students");
      return stmt.step() ? static_cast<int>(stmt.integer(0)) : 0;
    });
  } catch (const core::StoreError&) {
    return 0;
  }
}

}  // namespace kestrowan::records
