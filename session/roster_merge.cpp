/*
 * Reads a roster document into a state held by student id, records this PC's edits in it, joins it
 * with another state and writes it back as a document. An exchange runs through
 * rosterFromDocument, withLocalChanges, joinRosters and rosterDocument. The functions rely on an
 * id being either in `users` or in `removed`, and on `versions` naming live ids only. Students are
 * compared as whole objects or by their dumped text, which works because they all have the one
 * form canonicalStudent builds.
 */
#include "session/roster_merge.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <tuple>
#include <vector>

#include "base/uuid.h"
#include "base/utf8_text.h"
#include "session/json_readers.h"

namespace kestrowan::session {
namespace {

// A missing flag means active; one that is neither a yes/no nor a number, such as null or text,
// means inactive.
bool activeFlag(const base::Json& object) {
  const auto it = object.find("is_active");
  if (it == object.end()) return true;
  if (it->is_boolean()) return it->get<bool>();
  return it->is_number() && getIntValue(&object, "is_active") != 0;
}


}  // namespace

// Every key is written even when the source lacks it, and other keys are dropped. usersOf reads
// grade, class, number and id without looking for them first, so roster objects have to come from
// here.
base::Json canonicalStudent(const base::Json& object, const std::string& id) {
  const auto text = [&](const char* key) { return getStringValue(&object, key); };
  const auto trimmed = [&](const char* key) { return base::trimSpace(getStringValue(&object, key)); };
  base::Json out = base::Json::object();
  out["class_num"] = getIntValue(&object, "class_num");
  out["gender"] = text("gender");
  out["grade"] = getIntValue(&object, "grade");
  out["id"] = id;
  out["is_active"] = activeFlag(object);
  out["name"] = text("name");
  out["number"] = getIntValue(&object, "number");
  out["parent_consent_code"] = trimmed("parent_consent_code");
  out["parent_phone"] = trimmed("parent_phone");
  out["parent_phone2"] = trimmed("parent_phone2");
  return out;
}

std::string LocalIds::next() {
  const long long now =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // A clock that stands still or is set back must not repeat an id: with last_ at 1000 and a
  // reading of 990, the next value is 1001.
  last_ = now > last_ ? now : last_ + 1;
  const std::string random = base::randomBytes(4);
  char suffix[9];
  // Four bytes give eight hex digits and the closing null. Without the casts a byte above 0x7f
  // could widen to a negative int and print as more than two digits.
  std::snprintf(suffix, sizeof suffix, "%02x%02x%02x%02x", static_cast<unsigned char>(random[0]),
                static_cast<unsigned char>(random[1]), static_cast<unsigned char>(random[2]),
                static_cast<unsigned char>(random[3]));
  return "local_" + std::to_string(last_) + "_" + suffix;
}

RosterById rosterFromUsers(const base::Json& users, LocalIds& ids) {
  RosterById out;
  for (const base::Json& user : users) {
    std::string id = getStringValue(&user, "id");
    if (id.empty()) id = ids.next();
    out[id] = canonicalStudent(user, id);
  }
  return out;
}

base::Json usersOf(const RosterById& roster) {
  std::vector<const base::Json*> order;
  order.reserve(roster.size());
  // The pointers lead into `roster`, so sorting moves no student objects; each is copied once,
  // into the result.
  for (const auto& [id, student] : roster) order.push_back(&student);
  const auto key = [](const base::Json* s) {
    return std::make_tuple((*s)["grade"].get<int>(), (*s)["class_num"].get<int>(), (*s)["number"].get<int>(),
                           (*s)["id"].get<std::string>());
  };
  std::stable_sort(order.begin(), order.end(), [&](const base::Json* a, const base::Json* b) { return key(a) < key(b); });
  base::Json users = base::Json::array();
  for (const base::Json* s : order) users.push_back(*s);
  return users;
}

namespace {

StudentVersion versionOf(const RosterState& state, const std::string& id) {
  const auto it = state.versions.find(id);
  return it == state.versions.end() ? StudentVersion{} : it->second;
}

// The zero version is kept as no entry at all. Stored explicitly, it would make two equal states
// compare unequal and add an entry to the document.
void keepVersion(RosterState& state, const std::string& id, const StudentVersion& version) {
  if (version == StudentVersion{}) {
    state.versions.erase(id);
  } else {
    state.versions[id] = version;
  }
}

// Lays one side's entry for `id` into `out`, which holds at most one entry per id.
void joinRemoval(RosterState& out, const std::string& id, const Removal& removal) {
  const auto held = out.removed.find(id);
  if (held != out.removed.end()) {
    if (removal.gen > held->second.gen) held->second = removal;
    // At equal generations the smaller time text stays, whichever side came first: "t2" held and
    // "t1" arriving gives "t1". After the replacement above, this changes nothing.
    if (removal.gen == held->second.gen && removal.at < held->second.at) held->second.at = removal.at;
    return;
  }
  // A removal takes a student of its own generation or an older one.
  if (out.users.count(id) && versionOf(out, id).gen > removal.gen) return;
  // The student and its version leave together, so the id stands only under `removed`.
  out.users.erase(id);
  out.versions.erase(id);
  out.removed[id] = removal;
}

void joinStudent(RosterState& out, const std::string& id, const base::Json& student, const StudentVersion& version) {
  const auto removed = out.removed.find(id);
  if (removed != out.removed.end()) {
    // A removal of generation 0 stops every version of generation 0, however high its clock; a
    // version of generation 1 gets past and lifts the removal.
    if (version.gen <= removed->second.gen) return;
    out.removed.erase(removed);
  }
  const auto held = out.users.find(id);
  if (held != out.users.end()) {
    const StudentVersion other = versionOf(out, id);
    // Versions compare by generation, clock, then PC, so {0, 1, "pc2"} beats {0, 1, "pc1"}. The
    // dumped text settles equal versions, so that both orders of joining keep the same student.
    if (version < other || (version == other && base::dumpJson(student) <= base::dumpJson(held->second))) return;
  }
  out.users[id] = student;
  keepVersion(out, id, version);
}

}  // namespace

// Starts from all of `a` and lays the entries of `b` into it. An id that `b` does not mention
// stays as it is: absence never deletes, only a removal entry does.
RosterState joinRosters(const RosterState& a, const RosterState& b) {
  RosterState out = a;
  for (const auto& [id, removal] : b.removed) joinRemoval(out, id, removal);
  for (const auto& [id, student] : b.users) joinStudent(out, id, student, versionOf(b, id));
  return out;
}

// Finds the changes by comparing `here` with `kept`. `kept` must therefore be the state `here` was
// last brought in line with, since a student that had not reached `here` yet would be recorded as
// removed.
RosterState withLocalChanges(const RosterState& kept, const RosterById& here, const std::string& by,
                             const std::string& now) {
  RosterState out = kept;
  for (const auto& [id, _] : kept.users) {
    if (!here.count(id)) {
      // The removal carries the generation it ends, so it also wins over another PC's edit of that
      // generation.
      out.removed[id] = Removal{now, versionOf(kept, id).gen};
      out.users.erase(id);
      out.versions.erase(id);
    }
  }
  for (const auto& [id, student] : here) {
    const auto removed = kept.removed.find(id);
    if (removed != kept.removed.end()) {
      // Put back after its removal was known here (a restored backup): a new generation, which a
      // removal made without knowing it does not take away.
      out.removed.erase(id);
      out.users[id] = student;
      // A removal of generation 2 leads to {3, 1, by}.
      out.versions[id] = StudentVersion{removed->second.gen + 1, 1, by};
      continue;
    }
    const auto was = kept.users.find(id);
    // An unchanged student keeps its version; a raised clock here would let it win over a real
    // edit made on another PC.
    if (was != kept.users.end() && was->second == student) continue;
    const StudentVersion before = versionOf(kept, id);
    out.users[id] = student;
    // A new student has no version and gets {0, 1, by}; one at {0, 3, "pc1"} edited by "pc2"
    // becomes {0, 4, "pc2"}.
    out.versions[id] = StudentVersion{before.gen, before.clock + 1, by};
  }
  return out;
}

base::Json rosterDocument(const RosterState& state) {
  base::Json document = base::Json::object();
  document["users"] = usersOf(state.users);
  if (!state.removed.empty()) {
    base::Json removed = base::Json::array();
    for (const auto& [id, r] : state.removed) {
      base::Json entry = {{"at", r.at}, {"id", id}};
      // countOf reads a missing `gen` back as 0, so nothing is lost by leaving it out.
      if (r.gen > 0) entry["gen"] = r.gen;
      removed.push_back(std::move(entry));
    }
    document["removed"] = std::move(removed);
  }
  if (!state.versions.empty()) {
    base::Json versions = base::Json::object();
    for (const auto& [id, v] : state.versions) {
      base::Json entry = {{"by", v.by}, {"clock", v.clock}};
      if (v.gen > 0) entry["gen"] = v.gen;
      versions[id] = std::move(entry);
    }
    document["versions"] = std::move(versions);
  }
  return document;
}

namespace {

// Far beyond any count of edits, and far from where one more would overflow.
constexpr long long kMostCount = 1LL << 53;

// A count that is a JSON integer from 0 to kMostCount; `fallback` when absent, nothing when ill formed.
std::optional<long long> countOf(const base::Json& object, const char* key, std::optional<long long> fallback) {
  const auto it = object.find(key);
  if (it == object.end()) return fallback;
  // Fractions and numbers written as text are refused, even 3.0 or "3".
  if (!it->is_number_integer()) return std::nullopt;
  // Compared unsigned, before the conversion below, which cannot represent values beyond the
  // signed range.
  if (it->is_number_unsigned() && it->get<unsigned long long>() > static_cast<unsigned long long>(kMostCount)) {
    return std::nullopt;
  }
  const long long count = it->get<long long>();
  if (count < 0 || count > kMostCount) return std::nullopt;
  return count;
}

}  // namespace

RosterState rosterFromDocument(const base::Json& document, LocalIds& ids) {
  // The students with their versions, and the removals apart: a student of a newer generation
  // than its removal is live, and otherwise removed, as the join has it.
  RosterState live;
  RosterState gone;
  const auto users = document.find("users");
  if (users != document.end() && users->is_array()) live.users = rosterFromUsers(*users, ids);
  const auto versions = document.find("versions");
  if (versions != document.end() && versions->is_object()) {
    for (const auto& [id, v] : versions->items()) {
      // Needs the users read first: a version whose id is not among them is dropped.
      if (!live.users.count(id) || !v.is_object()) continue;
      // A version needs its clock, while a missing generation counts as 0.
      const auto clock = countOf(v, "clock", std::nullopt);
      const auto gen = countOf(v, "gen", 0);
      if (clock && gen) keepVersion(live, id, StudentVersion{*gen, *clock, getStringValue(&v, "by")});
    }
  }
  const auto removed = document.find("removed");
  if (removed != document.end() && removed->is_array()) {
    for (const base::Json& entry : *removed) {
      const std::string id = entry.is_object() ? getStringValue(&entry, "id") : std::string();
      const auto gen = entry.is_object() ? countOf(entry, "gen", 0) : std::nullopt;
      if (id.empty() || !gen) continue;
      // Repeated entries for one id fall together here, by the same rule as in a join.
      joinRemoval(gone, id, Removal{getStringValue(&entry, "at"), *gen});
    }
  }
  // An id listed both as user and as removed is settled here: at generation 0 on both sides it
  // ends up removed, with a version of generation 1 it stays live.
  return joinRosters(live, gone);
}

}  // namespace kestrowan::session
