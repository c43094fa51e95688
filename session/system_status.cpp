/*
 * Fetches the sync server's status record, parses it strictly and decides whether this app must
 * update. A fetch yields either a record or an error text, and both entry points build on it: one
 * returns the record, or an empty one, to the page, the other logs and may start the updater. The
 * decision itself is a function of the record and the app's version, so it can be checked without
 * the rest.
 */
#include "session/system_status.h"

#include "base/log.h"
#include "core/version_compare.h"

namespace kestrowan::session {

namespace {

const char* reasonPhrase(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 413: return "Request Entity Too Large";
    case 415: return "Unsupported Media Type";
    case 418: return "I'm a teapot";
    case 422: return "Unprocessable Entity";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 429: return "Too Many Requests";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    // An unlisted code gives no phrase, so 599 becomes "system status HTTP " with the trailing
    // space kept.
    default: return "";
  }
}

// Thrown by the readers below and caught in fetchSystemStatus, so it never leaves this file.
struct ReadError {
  std::string text;
};

std::string readText(const base::Json& obj, const char* key) {
  const auto it = obj.find(key);
  // A missing key and a null both read as ""; a value of another type rejects the record.
  if (it == obj.end() || it->is_null()) return "";
  if (!it->is_string()) throw ReadError{std::string("json: cannot read ") + key + " as text"};
  return it->get<std::string>();
}

// All or nothing: one field of the wrong type drops the whole record, so a half-read one can't
// reach the update decision.
systemStatusResponse readRecord(const base::Json& j) {
  if (!j.is_object()) throw ReadError{"json: status record is not an object"};
  systemStatusResponse r;
  r.status = readText(j, "status");
  r.role = readText(j, "role");
  r.service = readText(j, "service");
  r.server_version = readText(j, "server_version");
  if (const auto it = j.find("min_client_versions"); it != j.end() && !it->is_null()) {
    if (!it->is_object()) throw ReadError{"json: cannot read min_client_versions as an object"};
    // Set before the loop so that an empty object gives an empty map, which stays distinct from an
    // absent one.
    r.min_client_versions.emplace();
    for (const auto& [key, value] : it->items()) {
      if (!value.is_string() && !value.is_null()) throw ReadError{"json: cannot read min_client_versions." + key};
      (*r.min_client_versions)[key] = value.is_string() ? value.get<std::string>() : "";
    }
  }
  if (const auto it = j.find("client_action"); it != j.end() && !it->is_null()) {
    if (!it->is_object()) throw ReadError{"json: cannot read client_action as an object"};
    r.client_action.emplace();
    for (const auto& [key, value] : it->items()) {
      // A null action still gets an entry; its empty mode matches no rule.
      clientActionStatus a;
      if (!value.is_null()) {
        if (!value.is_object()) throw ReadError{"json: cannot read client_action." + key};
        a.mode = readText(value, "mode");
        a.manifest = readText(value, "manifest");
        a.message = readText(value, "message");
      }
      (*r.client_action)[key] = a;
    }
  }
  if (const auto it = j.find("active_endpoints_version"); it != j.end() && !it->is_null()) {
    // A text such as "7" or a fraction is refused, not converted.
    if (!it->is_number_integer()) throw ReadError{"json: cannot read active_endpoints_version as an integer"};
    r.active_endpoints_version = it->get<int64_t>();
  }
  r.time = readText(j, "time");
  return r;
}

}  // namespace

std::string httpStatusErrorText(int status) { return std::string("system status HTTP ") + reasonPhrase(status); }

StatusFetch fetchSystemStatus(base::HttpClient& http, const std::string& base, std::chrono::milliseconds timeout) {
  const base::HttpResponse r = http.get(base + kStatusPath, timeout, {{"User-Agent", core::kUpdaterUserAgent}});
  if (!r.ok()) return {std::nullopt, r.error};
  if (r.status != 200) return {std::nullopt, httpStatusErrorText(r.status)};
  const auto parsed = base::parseJson(r.body);
  if (!parsed) return {std::nullopt, "json: status record does not read"};
  try {
    return {readRecord(*parsed), {}};
  } catch (const ReadError& e) {
    return {std::nullopt, e.text};
  }
}

// Either condition is enough. The mode must match exactly, case and spaces included, and if it
// doesn't the minimum version is still checked. A minimum equal to the running version forces
// nothing: with the app at v1.0.14, v1.0.15 forces and v1.0.14 does not.
bool shouldForceDerezorUpdate(const systemStatusResponse* record) {
  if (!record) return false;
  if (record->client_action) {
    const auto it = record->client_action->find(kThisAppKey);
    if (it != record->client_action->end() && it->second.mode == kForceUpdateMode) return true;
  }
  if (record->min_client_versions) {
    const auto it = record->min_client_versions->find(kThisAppKey);
    if (it != record->min_client_versions->end() && !it->second.empty() &&
        core::semverIsNewer(it->second, core::kAppVersion))
      return true;
  }
  return false;
}

systemStatusResponse SystemStatus::GetSystemStatus() {
  auto fetched = fetchSystemStatus(deps_.http, deps_.sync_url(), deps_.timeout);
  return fetched.record ? std::move(*fetched.record) : systemStatusResponse{};
}

void SystemStatus::checkSystemStatusAndAct() {
  // The fetch comes before the mode check, so personal mode also makes the request, and a failed
  // one logs the skip line there too.
  const auto fetched = fetchSystemStatus(deps_.http, deps_.sync_url(), deps_.timeout);
  if (!fetched.record) {
    base::logf("[SystemStatus] 상태 폴링 건너뜀: {}", fetched.error);
    return;
  }
  if (deps_.is_personal()) {
    base::logLine("[SystemStatus] personal 모드 — 강제 업데이트 분기 제외(연성 안내는 프런트 처리)");
    return;
  }
  const systemStatusResponse& r = *fetched.record;
  if (!shouldForceDerezorUpdate(&r)) return;
  // For the log line only; it stays empty when client_action alone forced the update.
  std::string min;
  if (r.min_client_versions) {
    const auto it = r.min_client_versions->find(kThisAppKey);
    if (it != r.min_client_versions->end()) min = it->second;
  }
  base::logf("[SystemStatus] 교사앱 강제 업데이트 조건 충족(server_version={}, min={}) — 업데이트 엔진에 위임",
             r.server_version, min);
  // Called at most once per check, after the failure, personal-mode and no-force exits above.
  deps_.start_update_check();
}

}  // namespace kestrowan::session
