#include "session/personal_roster_sync.h"

#include <ctime>

#include "base/log.h"
#include "session/personal_http.h"
#include "session/personal_roster_store.h"

namespace kestrowan::session {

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

PersonalRosterSync::Copy PersonalRosterSync::readCopy(const std::string& token) {
  Copy copy;
  const SyncExchange reply =
      httpGetJSONSync(http_, std::chrono::steady_clock::now() + exchange_,
                      endpoints_.personalSyncBaseURL() + "/api/personal/sync/pull", token, exchange_);
  if (!reply.error.empty()) {
    copy.error = reply.error;
    return copy;
  }
  if (reply.status >= 400) {
    copy.error = parseErrorBody(reply.body, kPullFailed);
    return copy;
  }
  const auto parsed = base::parseJson(reply.body);
  const bool readable = parsed && parsed->is_object();
  const auto data = readable ? parsed->find("data_json") : base::Json::const_iterator{};
  if (!readable || (data != parsed->end() && !data->is_string())) {
    copy.error = kPullUnreadable;
    return copy;
  }
  const std::string data_json = data == parsed->end() ? std::string() : data->get<std::string>();
  if (data_json.empty()) {
    copy.empty_message = kPullNoData;
    return copy;
  }
  const auto document = base::parseJson(data_json);
  const base::Json* users = nullptr;
  bool well_formed = document && document->is_object();
  if (well_formed) {
    const auto it = document->find("users");
    if (it != document->end()) {
      well_formed = it->is_array();
      users = &*it;
      for (size_t i = 0; well_formed && i < users->size(); ++i) well_formed = (*users)[i].is_object();
    }
  }
  if (!well_formed) {
    copy.error = kPullBadShape;
    return copy;
  }
  if (users == nullptr || users->empty()) {
    copy.empty_message = kPullNoStudents;
    return copy;
  }
  try {
    LocalIds ids;
    copy.students = rosterFromUsers(*users, ids);
  } catch (const std::exception& e) {
    copy.error = e.what();
  }
  return copy;
}

PersonalRosterSync::Merged PersonalRosterSync::mergeHere(const RosterById& server) {
  Merged merged;
  const core::SecureStore::Handle handle = secure_.get();
  if (!handle) {
    merged.error = kPullNoStore;
    merged.read_failed = true;
    return merged;
  }
  try {
    handle.store->with([&](core::Connection& c) {
      core::Transaction tx(c);
      RosterById here;
      try {
        here = readLocalRoster(c, *handle.crypto);
      } catch (const std::exception&) {
        merged.read_failed = true;
        throw;
      }
      merged.agreed = readAgreedCopy(c, *handle.crypto);
      merged.result = mergeRosters(here, server, merged.agreed);
      applyRoster(c, *handle.crypto, here, merged.result);
      // Both hold the same roster now: that is what they agree on.
      if (merged.result == server) writeAgreedCopy(c, *handle.crypto, server);
      tx.commit();
    });
  } catch (const std::exception& e) {
    merged.error = e.what();
  }
  return merged;
}

std::optional<std::string> PersonalRosterSync::send(const std::string& token, const Merged& merged) {
  base::Json body = base::Json::object();
  try {
    body["data_json"] = base::dumpJson(base::Json{{"users", usersOf(merged.result)}});
  } catch (const std::exception&) {
    return std::string(kPayloadFailed);
  }
  body["timestamp"] = localRfc3339Now();
  const SyncExchange reply =
      httpPostJSONSync(http_, std::chrono::steady_clock::now() + exchange_,
                       endpoints_.personalSyncBaseURL() + "/api/personal/sync/push", body, token, exchange_);
  if (!reply.error.empty()) return reply.error;
  if (reply.status >= 400) return parseErrorBody(reply.body, kPushFailed);

  // The copy has no version: another PC's send may have landed just before or after this one.
  // Only a copy that still holds what was sent makes it the agreed copy; otherwise the old one
  // stays, and this PC's changes go again at the next exchange.
  const Copy read_back = readCopy(token);
  if (read_back.error || !holdsSent(read_back.students, merged.result, merged.agreed)) return std::nullopt;
  const core::SecureStore::Handle handle = secure_.get();
  if (!handle) return std::nullopt;
  try {
    handle.store->with([&](core::Connection& c) { writeAgreedCopy(c, *handle.crypto, merged.result); });
  } catch (const std::exception& e) {
    base::logf("[PersonalSync] keeping the roster copy failed: {}", e.what());
  }
  return std::nullopt;
}

PersonalSimpleResult PersonalRosterSync::exchange(bool pushing) {
  PersonalSimpleResult out;
  std::unique_lock turn(exchange_mu_, std::try_to_lock);
  if (!turn.owns_lock()) {
    if (waiting_turn_) waiting_turn_();
    turn.lock();
  }
  const std::string token = profile_.GetPersonalSession().token;
  if (token.empty()) {
    out.error = kNoPersonalAccount;
    return out;
  }
  if (pushing && !secure_.get()) {
    out.error = kRosterReadFailed;
    return out;
  }
  // Without the server's current copy nothing is sent: the whole local roster sent over it would
  // drop what another PC added.
  const Copy copy = readCopy(token);
  if (copy.error) {
    out.error = *copy.error;
    return out;
  }
  const Merged merged = mergeHere(copy.students);
  if (merged.error) {
    out.error = pushing && merged.read_failed ? std::string(kRosterReadFailed) : *merged.error;
    return out;
  }
  if (merged.result != copy.students) {
    if (auto failure = send(token, merged)) {
      // A pull has brought the copy in all the same; what this PC changed goes at the next exchange.
      if (pushing) {
        out.error = *failure;
        return out;
      }
      base::logf("[PersonalSync] sending the merged roster failed: {}", *failure);
    }
  }
  out.success = true;
  out.message = pushing ? kPushDone : copy.empty_message != nullptr ? copy.empty_message : kPullDone;
  return out;
}

PersonalSimpleResult PersonalRosterSync::PushPersonalSync() { return exchange(true); }

PersonalSimpleResult PersonalRosterSync::PullPersonalSync() { return exchange(false); }

}  // namespace kestrowan::session
