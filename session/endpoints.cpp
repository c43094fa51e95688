/*
 * Decides which server addresses the program uses. ResolveEndpoints answers from memory while the
 * last result is within its lifetime; after that it fetches the metadata document if an address
 * for it is configured, and otherwise uses what it already holds, then the copy in the settings,
 * then the built-in defaults. Fetched and stored documents pass the same strict reader and address
 * clean-up, so a malformed one counts as absent. Environment overrides are applied on top by the
 * public getters and never enter the cached metadata.
 */
#include "session/endpoints.h"

#include <cstdlib>

#include "base/utf8_text.h"
#include "session/request_address.h"

namespace kestrowan::session {
namespace {

constexpr char kMetadataUrlEnv[] = "ENDPOINTS_METADATA_URL";
constexpr char kForceSyncUrlEnv[] = "FORCE_SYNC_URL";

// An unset variable and one holding only blanks both give an empty string, which callers read as
// "no override".
std::string trimmedEnv(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : base::trimSpace(value);
}

std::string normalizeAddress(std::string_view address, const std::string& fallback) {
  // Blanks go first so that slashes before them are reached: " host/api// " becomes "host/api",
  // while "/" shrinks to nothing and gives the fallback.
  std::string out = base::trimSpace(address);
  while (!out.empty() && out.back() == '/') out.pop_back();
  return out.empty() ? fallback : out;
}

// Member readers for the strict reading: absent or null gives the zero value, another type fails.
bool readText(const base::Json& object, const char* key, std::string& out) {
  auto it = object.find(key);
  // Returns success without touching out, so the zero value is whatever the caller's fresh struct
  // holds.
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool readInteger(const base::Json& object, const char* key, int64_t& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  // The parser stores non-negative integers as unsigned, so these are checked against INT64_MAX
  // before the cast, which would otherwise turn a huge number negative. Negative integers take the
  // branch below, and fractions such as 1.5 fail.
  if (it->is_number_unsigned()) {
    if (it->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return false;
    out = static_cast<int64_t>(it->get<uint64_t>());
    return true;
  }
  if (!it->is_number_integer()) return false;
  out = it->get<int64_t>();
  return true;
}

int64_t effectiveTtl(int64_t ttl_seconds) { return ttl_seconds <= 0 ? kDefaultTtlSeconds : ttl_seconds; }

}  // namespace

void to_json(base::Json& j, const EndpointMetadata& m) {
  j = base::Json::object();
  j["version"] = m.version;
  j["updated_at"] = m.updated_at;
  j["endpoints"] = m.endpoints;
  j["ttl_seconds"] = m.ttl_seconds;
  // An absent min_client is written as null, which endpointMetadataFromJson reads back as absent.
  j["min_client"] = m.min_client.is_object() ? m.min_client : base::Json(nullptr);
}

// One member of the wrong type rejects the whole document, so a half-read set of addresses is
// never used. Unknown members are ignored, and missing addresses stay empty for normalizeEndpoints
// to fill.
std::optional<EndpointMetadata> endpointMetadataFromJson(const base::Json& j) {
  if (!j.is_object()) return std::nullopt;
  EndpointMetadata m;
  if (!readInteger(j, "version", m.version) || !readText(j, "updated_at", m.updated_at) ||
      !readInteger(j, "ttl_seconds", m.ttl_seconds)) {
    return std::nullopt;
  }
  if (auto it = j.find("endpoints"); it != j.end() && !it->is_null()) {
    if (!it->is_object()) return std::nullopt;
    if (!readText(*it, "sync", m.endpoints.sync) || !readText(*it, "admin", m.endpoints.admin) ||
        !readText(*it, "update", m.endpoints.update) || !readText(*it, "student_web", m.endpoints.student_web)) {
      return std::nullopt;
    }
  }
  if (auto it = j.find("min_client"); it != j.end() && !it->is_null()) {
    if (!it->is_object()) return std::nullopt;
    base::Json min_client = base::Json::object();
    for (auto entry = it->begin(); entry != it->end(); ++entry) {
      if (entry->is_null()) {
        min_client[entry.key()] = "";
      } else if (entry->is_string()) {
        min_client[entry.key()] = entry->get<std::string>();
      } else {
        return std::nullopt;
      }
    }
    m.min_client = std::move(min_client);
  }
  return m;
}

EndpointMetadata buildDefaultMetadata(const EndpointDefaults& defaults) {
  EndpointMetadata m;
  m.ttl_seconds = kDefaultTtlSeconds;
  // The third value is the update address: it has no default of its own and shares the sync one.
  m.endpoints = {defaults.sync, defaults.admin, defaults.sync, defaults.student_web};
  return m;
}

EndpointsSet normalizeEndpoints(const EndpointsSet& set, const EndpointDefaults& defaults) {
  return {normalizeAddress(set.sync, defaults.sync), normalizeAddress(set.admin, defaults.admin),
          normalizeAddress(set.update, defaults.sync), normalizeAddress(set.student_web, defaults.student_web)};
}

std::string endpointsMetadataURL() { return trimmedEnv(kMetadataUrlEnv); }
std::string forceSyncURL() { return trimmedEnv(kForceSyncUrlEnv); }

Endpoints::Endpoints(const core::AppSettings& settings, base::HttpClient& http, EndpointsOptions options)
    : settings_(settings), http_(http), options_(std::move(options)) {}

// Reads resolved_ and fetched_, so the caller must hold endpointsMu_. A lifetime of zero or less
// counts as kDefaultTtlSeconds, and an age exactly equal to the lifetime is already stale.
bool Endpoints::cacheStillFresh() const {
  if (!resolved_) return false;
  const auto elapsed = options_.now() - fetched_;
  return elapsed < std::chrono::seconds(effectiveTtl(resolved_->ttl_seconds));
}

std::optional<EndpointMetadata> Endpoints::loadCachedEndpoints() const {
  const std::string stored = settings_.getAppSetting(kResolvedEndpointsKey);
  if (stored.empty()) return std::nullopt;
  const auto parsed = base::parseJson(stored);
  if (!parsed) return std::nullopt;
  auto metadata = endpointMetadataFromJson(*parsed);
  if (!metadata) return std::nullopt;
  // Cleaned again on loading, so an address left empty in the stored copy takes the default of the
  // running program.
  metadata->endpoints = normalizeEndpoints(metadata->endpoints, options_.defaults);
  return metadata;
}

void Endpoints::cacheEndpoints(const EndpointMetadata& metadata) const {
  // A failed write only means the next start fetches or falls back again.
  (void)settings_.setAppSetting(kResolvedEndpointsKey, base::dumpJson(base::Json(metadata)));
}

std::optional<EndpointMetadata> Endpoints::fetchEndpointMetadata(const std::string& url) const {
  base::HttpRequest request;
  request.method = "GET";
  request.url = url;
  request.headers = {{"User-Agent", kEndpointsUserAgent}};
  request.timeout = options_.fetch_timeout;
  const base::HttpResponse response = sendRequest(http_, request);
  if (!response.ok() || response.status != 200) return std::nullopt;
  const auto parsed = base::parseJson(response.body);
  if (!parsed) return std::nullopt;
  auto metadata = endpointMetadataFromJson(*parsed);
  if (!metadata) return std::nullopt;
  metadata->endpoints = normalizeEndpoints(metadata->endpoints, options_.defaults);
  // Made positive before it is stored or returned, so callers see the lifetime that is actually
  // applied.
  metadata->ttl_seconds = effectiveTtl(metadata->ttl_seconds);
  return metadata;
}

EndpointMetadata Endpoints::ResolveEndpoints() {
  // Held through the fetch as well: simultaneous callers wait for one request and then share its
  // result.
  std::lock_guard lock(endpointsMu_);
  if (cacheStillFresh()) return *resolved_;

  if (const std::string url = endpointsMetadataURL(); !url.empty()) {
    if (auto fetched = fetchEndpointMetadata(url)) {
      // Below any ordinary version, so with nothing known yet even a document without a version,
      // read as 0, is accepted.
      int64_t previous = -1;
      if (resolved_) {
        previous = resolved_->version;
      } else if (auto cached = loadCachedEndpoints()) {
        previous = cached->version;
      }
      // Refuses a step back to older addresses: with version 5 known, 4 is dropped, while another
      // 5 is taken and renews the lifetime. After a refusal fetched_ is unchanged, so a stale
      // result is still returned but the next call fetches again.
      if (fetched->version >= previous) {
        resolved_ = *fetched;
        fetched_ = options_.now();
        cacheEndpoints(*fetched);
        return *resolved_;
      }
    }
  }

  // Reached with nothing in memory when no fetch was configured or none was accepted. Setting
  // fetched_ here lets the fallback live a full lifetime, so an unreachable server is not asked on
  // every call. The defaults are not written to the settings.
  if (!resolved_) {
    auto cached = loadCachedEndpoints();
    resolved_ = cached ? std::move(*cached) : buildDefaultMetadata(options_.defaults);
    fetched_ = options_.now();
  }
  return *resolved_;
}

std::string Endpoints::ResolvedSyncURL() {
  // Checked before resolving, so a forced address costs no fetch.
  if (std::string forced = forceSyncURL(); !forced.empty()) return forced;
  return ResolveEndpoints().endpoints.sync;
}

std::string Endpoints::ResolvedUpdateURL() {
  if (std::string forced = forceSyncURL(); !forced.empty()) return forced;
  return ResolveEndpoints().endpoints.update;
}

std::string Endpoints::ResolvedAdminURL() { return ResolveEndpoints().endpoints.admin; }

std::string Endpoints::ResolvedStudentWebURL() { return ResolveEndpoints().endpoints.student_web; }

std::string Endpoints::personalSyncBaseURL() {
  // The personal override wins over FORCE_SYNC_URL, which ResolvedSyncURL applies next, before the
  // resolved address.
  std::string override = normalizeAddress(trimmedEnv("PERSONAL_SYNC_SERVER_URL"), "");
  return override.empty() ? ResolvedSyncURL() : override;
}

EndpointsSet Endpoints::GetResolvedEndpoints() {
  // Resolved even when an address is forced, because admin and student_web still come from the
  // metadata. The override changes only this copy, not the cached set.
  EndpointsSet set = ResolveEndpoints().endpoints;
  if (std::string forced = forceSyncURL(); !forced.empty()) {
    set.sync = forced;
    set.update = forced;
  }
  return set;
}

}  // namespace kestrowan::session
