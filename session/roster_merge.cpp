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

bool activeFlag(const base::Json& object) {
  const auto it = object.find("is_active");
  if (it == object.end()) return true;
  if (it->is_boolean()) return it->get<bool>();
  return it->is_number() && getIntValue(&object, "is_active") != 0;
}

std::optional<base::Json> find(const RosterById& roster, const std::string& id) {
  const auto it = roster.find(id);
  if (it == roster.end()) return std::nullopt;
  return it->second;
}

}  // namespace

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
  last_ = now > last_ ? now : last_ + 1;
  const std::string random = base::randomBytes(4);
  char suffix[9];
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

void keepVersion(RosterState& state, const std::string& id, const StudentVersion& version) {
  if (version == StudentVersion{}) {
    state.versions.erase(id);
  } else {
    state.versions[id] = version;
  }
}

}  // namespace

RosterState joinRosters(const RosterState& a, const RosterState& b) {
  RosterState out;
  out.removed = a.removed;
  for (const auto& [id, at] : b.removed) {
    const auto [it, added] = out.removed.emplace(id, at);
    if (!added && at < it->second) it->second = at;
  }
  for (const RosterState* side : {&a, &b}) {
    for (const auto& [id, student] : side->users) {
      if (out.removed.count(id)) continue;
      const StudentVersion version = versionOf(*side, id);
      const auto held = out.users.find(id);
      if (held != out.users.end()) {
        const StudentVersion other = versionOf(out, id);
        if (version < other || (version == other && base::dumpJson(student) <= base::dumpJson(held->second))) continue;
      }
      out.users[id] = student;
      keepVersion(out, id, version);
    }
  }
  return out;
}

RosterState withLocalChanges(const RosterState& kept, const RosterById& here, const std::string& by,
                             const std::string& now) {
  RosterState out = kept;
  for (const auto& [id, _] : kept.users) {
    if (!here.count(id)) {
      out.users.erase(id);
      out.versions.erase(id);
      out.removed.emplace(id, now);
    }
  }
  for (const auto& [id, student] : here) {
    if (kept.removed.count(id)) continue;  // removed elsewhere; the merge takes it away here too
    const auto was = kept.users.find(id);
    if (was != kept.users.end() && was->second == student) continue;
    out.users[id] = student;
    out.versions[id] = StudentVersion{versionOf(kept, id).clock + 1, by};
  }
  return out;
}

base::Json rosterDocument(const RosterState& state) {
  base::Json document = base::Json::object();
  document["users"] = usersOf(state.users);
  if (!state.removed.empty()) {
    base::Json removed = base::Json::array();
    for (const auto& [id, at] : state.removed) removed.push_back(base::Json{{"at", at}, {"id", id}});
    document["removed"] = std::move(removed);
  }
  if (!state.versions.empty()) {
    base::Json versions = base::Json::object();
    for (const auto& [id, v] : state.versions) versions[id] = base::Json{{"by", v.by}, {"clock", v.clock}};
    document["versions"] = std::move(versions);
  }
  return document;
}

RosterState rosterFromDocument(const base::Json& document, LocalIds& ids) {
  RosterState out;
  const auto removed = document.find("removed");
  if (removed != document.end() && removed->is_array()) {
    for (const base::Json& entry : *removed) {
      const std::string id = entry.is_object() ? getStringValue(&entry, "id") : std::string();
      if (id.empty()) continue;
      const std::string at = getStringValue(&entry, "at");
      const auto [it, added] = out.removed.emplace(id, at);
      if (!added && at < it->second) it->second = at;
    }
  }
  const auto users = document.find("users");
  if (users != document.end() && users->is_array()) out.users = rosterFromUsers(*users, ids);
  for (const auto& [id, _] : out.removed) out.users.erase(id);
  const auto versions = document.find("versions");
  if (versions != document.end() && versions->is_object()) {
    for (const auto& [id, v] : versions->items()) {
      if (!out.users.count(id) || !v.is_object()) continue;
      const auto clock = v.find("clock");
      if (clock == v.end() || !clock->is_number_integer() || clock->get<long long>() < 0) continue;
      keepVersion(out, id, StudentVersion{clock->get<long long>(), getStringValue(&v, "by")});
    }
  }
  return out;
}

}  // namespace kestrowan::session
