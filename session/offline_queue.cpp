/*
 * Stores writes that could not reach the school server and sends them once it answers. Queueing
 * checks the method and path, encrypts the body, inserts a row and starts a background task that
 * probes the server and replays. A replay sends waiting registrations first, then the actions in
 * id order, and deletes a row once the server's reply has settled it. `syncMutex_` covers the
 * whole replay: a second replay gives up at once, while replacing or dropping a queued action
 * waits for it.
 */
#include "session/offline_queue.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "base/json.h"
#include "base/log.h"
#include "base/utf8_text.h"
#include "core/crypto.h"
#include "core/op_error.h"
#include "core/store_failure.h"
#include "core/store_messages.h"
#include "session/json_readers.h"
#include "session/queued_payload.h"
#include "session/queued_request.h"
#include "session/request_address.h"

namespace kestrowan::session {
namespace {

constexpr char kTag[] = "[SyncOfflineData] ";
// Matches the roster path anywhere in the stored address. Counting and clearing share it, so they
// concern the same rows.
constexpr char kRosterPathPattern[] = "%/api/core/users%";
// A reply body is printed on one line and cut to this many characters.
constexpr size_t kPrintedBodyRunes = 500;

// One waiting write as read from the table. `url` is a path without the server address, which is
// added when the row is sent; `payload` is still encrypted.
struct OfflineAction {
  int64_t id = 0;
  std::string method;
  std::string url;
  std::string payload;
};

struct OfflineReg {
  int64_t id = 0;
  std::string payload;
};

// The reply body as printed: one line (so a server cannot forge further console lines), cut
// short, and with the bearer token blanked should a server echo it.
std::string printableBody(const std::string& body, const std::string& token) {
  std::string line = base::truncateRunes(body, kPrintedBodyRunes);
  for (char& c : line) {
    // Plain `char` may be signed, and the bytes of Korean text would then be negative and count as
    // below 0x20. The cast keeps them from being turned into spaces.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) c = ' ';
  }
  // An empty token would match at every position and the loop would never end, so short ones are
  // left alone. With the token "abcd", "x abcd y" becomes "x *** y"; the search resumes at 2 + 3 =
  // 5, just past the stars.
  if (token.size() >= 4) {
    for (size_t at = line.find(token); at != std::string::npos; at = line.find(token, at + 3)) {
      line.replace(at, token.size(), "***");
    }
  }
  return line;
}

void deleteRow(core::Store& store, const char* sql, int64_t id) {
  try {
    store.with([&](core::Connection& c) { c.exec(sql, id); });
  } catch (const std::exception&) {
    // The row stays and is sent again by the next run.
  }
}

}  // namespace

OfflineQueue::OfflineQueue(core::AppState& state, const core::SecureStore& secure, core::AppMode& mode,
                           base::HttpClient& http, SchoolSession& session, base::BackgroundTasks& tasks,
                           OfflineQueueOptions options)
    : state_(state),
      secure_(secure),
      mode_(mode),
      http_(http),
      session_(session),
      tasks_(tasks),
      options_(std::move(options)) {}

// A printer given in the options takes the place of the console.
void OfflineQueue::print(const std::string& line) const {
  if (options_.print) {
    options_.print(line);
  } else {
    base::consolePrint(line);
  }
}

// A missing store or key is an error even in personal mode, because that check comes first.
// Personal mode then drops the action silently, before the method and path are looked at.
void OfflineQueue::QueueOfflineAction(const std::string& method, const std::string& targetURL,
                                      const std::string& payload) {
  const auto handle = secure_.require(core::kWriteQueueDbNotInitialized);
  if (mode_.IsPersonalMode()) return;
  // The request goes out with the bearer token: only to a path of the school server's API.
  if (!isQueueableMethod(method)) throw core::OpError(kInvalidQueuedMethod);
  if (!isQueueablePath(targetURL)) throw core::OpError(kInvalidQueuedPath);

  // Encrypted outside the try block, so that a failure here is not reported as a store failure.
  const std::string encrypted = encryptQueuedPayload(*handle.crypto, payload);
  try {
    handle.store->with([&](core::Connection& c) {
      c.exec("INSERT INTO local_offline_actions (method, url, payload_json) VALUES (?, ?, ?)", method, targetURL,
             encrypted);
    });
  } catch (const std::exception& e) {
    throw core::OpError(core::storeFailureText(e));
  }
  // Started after the insert so that the replay can find the new row. The task captures `this`, so
  // the queue has to outlive it. If another replay is running, this one skips and the row waits
  // for a later run.
  tasks_.start([this] { replayIfServerAnswers(); });
}

namespace {

// The id of the oldest waiting action with this method and address whose decrypted body matches.
std::optional<int64_t> findQueuedAction(core::Connection& c, const core::Crypto& crypto, const std::string& method,
                                        const std::string& targetURL,
                                        const std::function<bool(const std::string& payload)>& matches) {
  auto stmt = c.prepare("SELECT id, payload_json FROM local_offline_actions WHERE method = ? AND url = ? ORDER BY id");
  stmt.bindAll(method, targetURL);
  while (stmt.step()) {
    if (!stmt.isNull(1) && matches(crypto.Decrypt(stmt.text(1)))) return stmt.integer(0);
  }
  return std::nullopt;
}

}  // namespace

// Changes the body of a waiting action in place. The row keeps its id and so its position in the
// replay order. False means that nothing matched and nothing was written.
bool OfflineQueue::replaceQueuedAction(const std::string& method, const std::string& targetURL,
                                       const std::function<bool(const std::string& payload)>& matches,
                                       const std::string& payload) {
  const auto handle = secure_.require(core::kWriteQueueDbNotInitialized);
  // A replay works from rows it has already read. Without this lock it could send the old body and
  // then delete the row holding the new one. The wait can last as long as the replay's requests.
  std::lock_guard replay_lock(syncMutex_);
  const std::string encrypted = encryptQueuedPayload(*handle.crypto, payload);
  try {
    return handle.store->with([&](core::Connection& c) {
      const auto found = findQueuedAction(c, *handle.crypto, method, targetURL, matches);
      if (!found) return false;
      c.exec("UPDATE local_offline_actions SET payload_json = ? WHERE id = ?", encrypted, *found);
      return true;
    });
  } catch (const std::exception& e) {
    throw core::OpError(core::storeFailureText(e));
  }
}

// Removes one action per call, the oldest that matches; a second matching row would stay queued.
// False means there was none.
bool OfflineQueue::dropQueuedAction(const std::string& method, const std::string& targetURL,
                                    const std::function<bool(const std::string& payload)>& matches) {
  const auto handle = secure_.require(core::kWriteQueueDbNotInitialized);
  // Waiting for a running replay means the result reflects what is left: an action that was just
  // sent and deleted is no longer found, and the caller gets false.
  std::lock_guard replay_lock(syncMutex_);
  try {
    return handle.store->with([&](core::Connection& c) {
      const auto found = findQueuedAction(c, *handle.crypto, method, targetURL, matches);
      if (!found) return false;
      c.exec("DELETE FROM local_offline_actions WHERE id = ?", *found);
      return true;
    });
  } catch (const std::exception& e) {
    throw core::OpError(core::storeFailureText(e));
  }
}

void OfflineQueue::replayIfServerAnswers() {
  // The connection is probed only when a server address is set.
  if (state_.apiBase().empty() || !session_.CheckConnection()) return;
  SyncOfflineData();
}

void OfflineQueue::SyncOfflineData() {
  const auto handle = secure_.get();
  if (!handle || state_.apiBase().empty()) return;
  // Held until both replays are done, so two runs cannot read and send the same rows. Trying
  // instead of waiting keeps tasks from piling up behind a slow server.
  std::unique_lock lock(syncMutex_, std::try_to_lock);
  if (!lock.owns_lock()) {
    print(std::string(kTag) + "Sync already in progress, skipping...");
    return;
  }
  replayRegistrations(handle);
  replayActions(handle);
}

void OfflineQueue::replayRegistrations(const core::SecureStore::Handle& handle) {
  // All rows are read before anything is sent, so the query is finished by the time the requests
  // and deletions begin.
  std::vector<OfflineReg> rows;
  try {
    handle.store->with([&](core::Connection& c) {
      auto stmt = c.prepare("SELECT id, payload_json FROM offline_registrations ORDER BY id");
      while (stmt.step()) {
        try {
          rows.push_back({stmt.integer(0), stmt.text(1)});
        } catch (const std::exception&) {
          // An unreadable row is skipped.
        }
      }
    });
  } catch (const std::exception&) {
    // A read that breaks off partway discards the rows already collected, and nothing is sent in
    // this run.
    rows.clear();
  }

  for (const OfflineReg& row : rows) {
    const std::string body = handle.crypto->Decrypt(row.payload);
    const base::HttpResponse response = sendRequest(
        http_, jsonPost(state_.apiBase() + "/api/auth/register", body, options_.signup_timeout));
    // No reply keeps the row, and the loop moves on to the next one. Registrations do not hold
    // each other back, unlike the actions below.
    if (!response.ok()) continue;
    bool account_exists = false;
    // A 400 can mean that the account is already there, for instance after an earlier attempt
    // whose row was not deleted. An error such as "email already registered" therefore settles the
    // row just as a 201 does. A 400 with any other text keeps it.
    if (response.status == 400) {
      const auto reply = base::parseJson(response.body);
      const std::string error = reply ? getStringValue(&*reply, "error") : std::string();
      account_exists = error.find("already") != std::string::npos || error.find("존재") != std::string::npos;
    }
    if (response.status == 201 || account_exists) {
      deleteRow(*handle.store, "DELETE FROM offline_registrations WHERE id = ?", row.id);
    }
  }
}

// Works on the rows present when it starts; actions queued during the round wait for the next one.
// Deletion follows the reply, so a row whose request got no answer is sent again.
void OfflineQueue::replayActions(const core::SecureStore::Handle& handle) {
  std::vector<OfflineAction> rows;
  try {
    handle.store->with([&](core::Connection& c) {
      auto stmt = c.prepare("SELECT id, method, url, payload_json FROM local_offline_actions ORDER BY id ASC");
      while (stmt.step()) {
        try {
          rows.push_back({stmt.integer(0), stmt.text(1), stmt.text(2), stmt.text(3)});
        } catch (const std::exception&) {
          // An unreadable row is skipped.
        }
      }
    });
  } catch (const std::exception&) {
    rows.clear();
  }

  // Rows are roster writes in the order they were made, and a later one may depend on an earlier
  // one (an add after a class deletion, an update of a student not yet created): once a row stays
  // for a retry the round ends, so nothing overtakes it. A row no request can be built from is
  // never sent and holds nothing back.
  for (const OfflineAction& row : rows) {
    const std::string payload = handle.crypto->Decrypt(row.payload);
    const std::string address = state_.apiBase() + row.url;
    const std::string id = std::to_string(row.id);
    print(std::string(kTag) + "Attempting sync for Action ID " + id + ": " + row.method + " " + address);

    // Checked again at sending time: the row comes from the table, and the server address it is
    // joined to may differ from the one in use when it was queued.
    if (!isQueueableMethod(row.method) || !isQueueablePath(row.url) || !formsRequestAddress(address)) continue;
    // Read anew for each row, so a sign-in during the round applies to the rows that follow. The
    // same copy is used to blank the token in a printed reply.
    const std::string token = state_.authToken();
    base::HttpRequest request;
    request.method = row.method;
    request.url = address;
    request.body = payload;
    request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + token}};
    request.timeout = options_.action_timeout;
    const base::HttpResponse response = http_.send(request);

    if (!response.ok()) {
      print(std::string(kTag) + "Action ID " + id + " HTTP Request Failed: " + response.error);
      // Without a reply the outcome is unknown, so the row stays and the round ends.
      return;
    }
    const int status = response.status;
    print(std::string(kTag) + "Action ID " + id + " hit Server, Status: " + std::to_string(status));
    if (status >= 200 && status <= 299) {
      deleteRow(*handle.store, "DELETE FROM local_offline_actions WHERE id = ?", row.id);
      print(std::string(kTag) + "Action ID " + id + " deleted from queue (Success)");
    } else if (status == 401 || status == 403) {
      print(std::string(kTag) + "Action ID " + id +
            " retained in queue (Auth Error): " + printableBody(response.body, token));
      return;
    } else if (status >= 400 && status <= 499) {
      deleteRow(*handle.store, "DELETE FROM local_offline_actions WHERE id = ?", row.id);
      print(std::string(kTag) + "Action ID " + id +
            " deleted from queue (Client Error): " + printableBody(response.body, token));
    } else {
      // Any other status, such as a 500, leaves the row for a later run.
      return;
    }
  }
}

// Counts roster writes alone, so other queued actions and waiting registrations are not included.
// Without a store, or if the query fails, the answer is 0.
int OfflineQueue::GetQueueLength() {
  const auto store = secure_.store();
  if (!store) return 0;
  try {
    return store->with([](core::Connection& c) {
      auto stmt = c.prepare("SELECT COUNT(*) FROM local_offline_actions WHERE url LIKE ?");
      stmt.bind(1, kRosterPathPattern);
      return stmt.step() ? static_cast<int>(stmt.integer(0)) : 0;
    });
  } catch (const std::exception&) {
    return 0;
  }
}

// Discards the waiting roster writes and leaves other actions and registrations in place. A
// missing store is ignored, but a failed deletion is thrown, so the caller does not take the queue
// for empty.
void OfflineQueue::ClearUserQueue() {
  const auto store = secure_.store();
  if (!store) return;
  try {
    store->with([](core::Connection& c) { c.exec("DELETE FROM local_offline_actions WHERE url LIKE ?", kRosterPathPattern); });
  } catch (const std::exception& e) {
    throw core::OpError(core::storeFailureText(e));
  }
}

}  // namespace kestrowan::session
