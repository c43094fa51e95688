#include "session/personal_roster_sync.h"

#include <cmath>
#include <ctime>

#include "session/json_readers.h"
#include "session/personal_http.h"

namespace kestrowan::session {
namespace {

int wholeNumber(const base::Json& object, const char* key) { return getIntValue(&object, key); }

int activeFlag(const base::Json& object) {
  const auto it = object.find("is_active");
  if (it == object.end()) return 1;
  if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
  return it->is_number() ? getIntValue(&object, "is_active") : 0;
}

// "local_" and the time in nanoseconds, kept rising within one pull so no two ids meet.
class LocalIds {
 public:
  std::string next() {
    const long long now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    last_ = now > last_ ? now : last_ + 1;
    return "local_" + std::to_string(last_);
  }

 private:
  long long last_ = 0;
};

}  // namespace

std::string localRfc3339Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  char offset[8];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
  std::strftime(offset, sizeof offset, "%z", &local);  // "+0900"
  const std::string z(offset);
  if (z.size() != 5) return std::string(stamp) + "Z";
  return std::string(stamp) + z.substr(0, 3) + ":" + z.substr(3);
}

PersonalSimpleResult PersonalRosterSync::PushPersonalSync() {
  PersonalSimpleResult out;
  std::lock_guard turn(push_mu_);
  const std::string token = profile_.GetPersonalSession().token;
  if (token.empty()) {
    out.error = kNoPersonalAccount;
    return out;
  }
  const std::optional<std::string> listing = secure_.get() ? roster_() : std::nullopt;
  if (!listing) {
    out.error = kRosterReadFailed;
    return out;
  }
  const auto users = base::parseJson(*listing);
  if (!users || !users->is_array()) {
    out.error = kRosterReadFailed;
    return out;
  }
  for (const auto& user : *users) {
    if (!user.is_object()) {
      out.error = kRosterReadFailed;
      return out;
    }
  }
  base::Json body = base::Json::object();
  try {
    body["data_json"] = base::dumpJson(base::Json{{"users", *users}});
  } catch (const std::exception&) {
    out.error = kPayloadFailed;
    return out;
  }
  body["timestamp"] = localRfc3339Now();
  const SyncExchange reply =
      httpPostJSONSync(http_, std::chrono::steady_clock::now() + exchange_,
                       endpoints_.personalSyncBaseURL() + "/api/personal/sync/push", body, token, exchange_);
  if (!reply.error.empty()) {
    out.error = reply.error;
  } else if (reply.status >= 400) {
    out.error = parseErrorBody(reply.body, kPushFailed);
  } else {
    out.success = true;
    out.message = kPushDone;
  }
  return out;
}

PersonalSimpleResult PersonalRosterSync::PullPersonalSync() {
  PersonalSimpleResult out;
  const std::string token = profile_.GetPersonalSession().token;
  if (token.empty()) {
    out.error = kNoPersonalAccount;
    return out;
  }
  const SyncExchange reply =
      httpGetJSONSync(http_, std::chrono::steady_clock::now() + exchange_,
                      endpoints_.personalSyncBaseURL() + "/api/personal/sync/pull", token, exchange_);
  if (!reply.error.empty()) {
    out.error = reply.error;
    return out;
  }
  if (reply.status >= 400) {
    out.error = parseErrorBody(reply.body, kPullFailed);
    return out;
  }
  const auto parsed = base::parseJson(reply.body);
  const bool readable = parsed && parsed->is_object();
  const auto data = readable ? parsed->find("data_json") : base::Json::const_iterator{};
  if (!readable || (data != parsed->end() && !data->is_string())) {
    out.error = kPullUnreadable;
    return out;
  }
  const std::string data_json = data == parsed->end() ? std::string() : data->get<std::string>();
  if (data_json.empty()) {
    out.success = true;
    out.message = kPullNoData;
    return out;
  }
  const auto copy = base::parseJson(data_json);
  const base::Json* users = nullptr;
  bool well_formed = copy && copy->is_object();
  if (well_formed) {
    const auto it = copy->find("users");
    if (it != copy->end()) {
      well_formed = it->is_array();
      users = &*it;
      for (size_t i = 0; well_formed && i < users->size(); ++i) well_formed = (*users)[i].is_object();
    }
  }
  if (!well_formed) {
    out.error = kPullBadShape;
    return out;
  }
  if (users == nullptr || users->empty()) {
    out.success = true;
    out.message = kPullNoStudents;
    return out;
  }
  if (const auto failure = replaceRoster(*users)) {
    out.error = *failure;
    return out;
  }
  out.success = true;
  out.message = kPullDone;
  return out;
}

std::optional<std::string> PersonalRosterSync::replaceRoster(const base::Json& users) {
  const core::SecureStore::Handle handle = secure_.get();
  if (!handle) return std::string(kPullNoStore);
  try {
    handle.store->with([&](core::Connection& c) {
      core::Transaction tx(c);
      c.exec("DELETE FROM local_students");
      core::Statement insert = c.prepare(
          "INSERT OR REPLACE INTO local_students (id, grade, class_num, student_number, name, gender, parent_phone, "
          "parent_phone2, parent_consent_code, is_active) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
      LocalIds ids;
      for (const base::Json& user : users) {
        std::string id = getStringValue(&user, "id");
        if (id.empty()) id = ids.next();
        insert.reset();
        insert.bindAll(id, wholeNumber(user, "grade"), wholeNumber(user, "class_num"), wholeNumber(user, "number"),
                       getStringValue(&user, "name"), getStringValue(&user, "gender"),
                       handle.crypto->encryptLocalPhone(getStringValue(&user, "parent_phone")),
                       handle.crypto->encryptLocalPhone(getStringValue(&user, "parent_phone2")),
                       handle.crypto->encryptLocalPhone(getStringValue(&user, "parent_consent_code")),
                       activeFlag(user));
        insert.run();
      }
      tx.commit();
    });
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

}  // namespace kestrowan::session
