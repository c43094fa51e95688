/*
 * Exchanges the roster with the sync server: reads the shared copy, joins it with this PC's rows
 * and kept state in one store transaction, and posts the join back while the copy differs from it.
 * Push and pull run the same loop and part only over the store check before the first request, how
 * a failed send or local read is reported, and the closing message. Steps hand failures on as text
 * in an optional error. One mutex is held through the whole exchange, network time included, so a
 * second caller starts from what the first one wrote.
 */
#include "session/personal_roster_sync.h"

#include <cstdio>
#include <ctime>

#include "base/log.h"
#include "base/uuid.h"
#include "session/json_readers.h"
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
  // "+0900" is cut after three characters and joined as "+09", ":", "00": %z writes no colon, and
  // RFC 3339 wants one.
  return std::string(stamp) + z.substr(0, 3) + ":" + z.substr(3);
}

// Checks go from transport to HTTP status to the outer JSON to the document held as text in
// data_json; the first to fail ends the read. An absent or empty data_json is no failure: the
// state stays empty and this PC's roster can become the first copy.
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
  // The default iterator stands in for an unreadable reply and is not compared: the next condition
  // tests `readable` first and returns.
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
  bool well_formed = document && document->is_object();
  if (well_formed) {
    const auto it = document->find("users");
    if (it != document->end()) {
      well_formed = it->is_array();
      for (size_t i = 0; well_formed && i < it->size(); ++i) {
        const base::Json& user = (*it)[i];
        well_formed = user.is_object();
        if (well_formed && getStringValue(&user, "id").empty()) copy.ids_made = true;
      }
    }
  }
  if (!well_formed) {
    copy.error = kPullBadShape;
    return copy;
  }
  try {
    LocalIds ids;
    copy.state = rosterFromDocument(*document, ids);
  } catch (const std::exception& e) {
    copy.error = e.what();
    return copy;
  }
  // Removals count as content: a copy emptied by deletions is not reported as having no students.
  if (copy.state.users.empty() && copy.state.removed.empty()) copy.empty_message = kPullNoStudents;
  return copy;
}

std::string PersonalRosterSync::newPcId() {
  const std::string random = base::randomBytes(8);
  std::string out;
  for (const char c : random) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(c));
    out += hex;
  }
  return out;
}

// An exception at any step skips the commit, so the rows and the kept state change together or not
// at all.
PersonalRosterSync::Merged PersonalRosterSync::mergeHere(const RosterState& server) {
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
      // The kept state is the base for finding changes made here: a student in it without a row
      // was deleted on this PC. With no kept state, no deletion can be told.
      const RosterState kept = readKeptState(c, *handle.crypto).value_or(RosterState{});
      merged.result = joinRosters(withLocalChanges(kept, here, pc_, localRfc3339Now()), server);
      applyRoster(c, *handle.crypto, here, merged.result.users);
      writeKeptState(c, *handle.crypto, merged.result);
      tx.commit();
    });
  } catch (const std::exception& e) {
    merged.error = e.what();
  }
  return merged;
}

std::optional<std::string> PersonalRosterSync::send(const std::string& token, const RosterState& state) {
  base::Json body = base::Json::object();
  try {
    body["data_json"] = base::dumpJson(rosterDocument(state));
  } catch (const std::exception&) {
    return std::string(kPayloadFailed);
  }
  body["timestamp"] = localRfc3339Now();
  const SyncExchange reply =
      httpPostJSONSync(http_, std::chrono::steady_clock::now() + exchange_,
                       endpoints_.personalSyncBaseURL() + "/api/personal/sync/push", body, token, exchange_);
  if (!reply.error.empty()) return reply.error;
  if (reply.status >= 400) return parseErrorBody(reply.body, kPushFailed);
  return std::nullopt;
}

PersonalSimpleResult PersonalRosterSync::exchange(bool pushing) {
  // Sends in one exchange: another PC sending over each of them is left to the next exchange.
  constexpr int kSendRounds = 4;
  PersonalSimpleResult out;
  std::unique_lock turn(exchange_mu_, std::try_to_lock);
  if (!turn.owns_lock()) {
    if (waiting_turn_) waiting_turn_();
    turn.lock();
  }
  // Read once the turn has come, so an exchange that waited uses the account signed in now.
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
  Copy copy = readCopy(token);
  if (copy.error) {
    out.error = *copy.error;
    return out;
  }
  // Taken from the first read, as `copy` is replaced in later rounds: a pull that found nothing
  // still says so after its own send has filled the copy.
  const char* const empty_message = copy.empty_message;
  // The copy has no version of its own: a send may land over another PC's, or a stale one of
  // theirs over it. What is read back is joined and sent again until the copy holds it all.
  for (int round = 1;; ++round) {
    // Each round reads the local rows anew, so an edit made during a request goes out with the
    // next send.
    const Merged merged = mergeHere(copy.state);
    if (merged.error) {
      out.error = pushing && merged.read_failed ? std::string(kRosterReadFailed) : *merged.error;
      return out;
    }
    if (merged.result == copy.state && !copy.ids_made) break;
    if (auto failure = send(token, merged.result)) {
      // A pull has brought the copy in all the same; what this PC holds goes at the next exchange.
      if (pushing) {
        out.error = *failure;
        return out;
      }
      base::logf("[PersonalSync] sending the merged roster failed: {}", *failure);
      break;
    }
    // At most four sends and three reads back: the fourth send ends the exchange unread.
    if (round == kSendRounds) break;
    Copy back = readCopy(token);
    if (back.error) {
      base::logf("[PersonalSync] reading the roster copy back failed: {}", *back.error);
      break;
    }
    copy = std::move(back);
  }
  out.success = true;
  out.message = pushing ? kPushDone : empty_message != nullptr ? empty_message : kPullDone;
  return out;
}

PersonalSimpleResult PersonalRosterSync::PushPersonalSync() { return exchange(true); }

PersonalSimpleResult PersonalRosterSync::PullPersonalSync() { return exchange(false); }

}  // namespace kestrowan::session
