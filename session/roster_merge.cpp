#include "session/roster_merge.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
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

RosterById mergeRosters(const RosterById& here, const RosterById& server, const std::optional<RosterById>& agreed) {
  if (server.empty()) return here;
  std::set<std::string> ids;
  for (const RosterById* roster : {&here, &server}) {
    for (const auto& [id, _] : *roster) ids.insert(id);
  }
  RosterById out;
  for (const std::string& id : ids) {
    const auto mine = find(here, id);
    const auto theirs = find(server, id);
    std::optional<base::Json> kept;
    if (!agreed) {
      kept = mine ? mine : theirs;
    } else {
      const auto before = find(*agreed, id);
      const bool changed_here = mine != before;
      const bool changed_there = theirs != before;
      if (changed_here && changed_there && !mine) {
        kept = theirs;  // deleted here, edited there: the edit stays
      } else {
        kept = changed_here ? mine : theirs;
      }
    }
    if (kept) out.emplace(id, std::move(*kept));
  }
  return out;
}

bool holdsSent(const RosterById& read_back, const RosterById& sent, const std::optional<RosterById>& agreed) {
  for (const auto& [id, student] : sent) {
    const auto it = read_back.find(id);
    if (it == read_back.end() || it->second != student) return false;
  }
  if (agreed) {
    for (const auto& [id, _] : *agreed) {
      if (!sent.count(id) && read_back.count(id)) return false;
    }
  }
  return true;
}

}  // namespace kestrowan::session
