#pragma once
// Where the cloud services are: one current endpoint list in memory, refreshed from an
// endpoint-list document when stale, cached in the settings table, with environment overrides
// and built-in defaults. The list's lock stays held across a fetch, so every other resolution
// waits for it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "base/http_client.h"
#include "base/json.h"
#include "base/record.h"
#include "core/app_settings.h"
#include "session/endpoint_defaults.h"

namespace kestrowan::session {

struct EndpointsSet {
  std::string sync;
  std::string admin;
  std::string update;
  std::string student_web;
  bool operator==(const EndpointsSet&) const = default;
};

struct EndpointMetadata {
  int64_t version = 0;
  std::string updated_at;
  EndpointsSet endpoints;
  int64_t ttl_seconds = 0;
  base::Json min_client;  // an object of texts, or null when absent
};

KESTROWAN_RECORD(EndpointsSet, sync, admin, update, student_web)
void to_json(base::Json& j, const EndpointMetadata& m);
// min_client is written as null unless it is an object.
KESTROWAN_RECORD_SHAPE(EndpointMetadata, base::key<int64_t>("version"), base::key<std::string>("updated_at"),
                       base::key<EndpointsSet>("endpoints"), base::key<int64_t>("ttl_seconds"),
                       base::literalKey("min_client", "Record<string, string> | null"))
// Strict reading of a fetched or cached list: a member of the wrong type fails; unknown keys
// are ignored. nullopt when it does not read.
std::optional<EndpointMetadata> endpointMetadataFromJson(const base::Json& j);

inline constexpr int64_t kDefaultTtlSeconds = 900;
inline constexpr char kResolvedEndpointsKey[] = "resolved_endpoints";
inline constexpr char kEndpointsUserAgent[] = "kestrowan-orvalen/v1.0.14";

EndpointMetadata buildDefaultMetadata(const EndpointDefaults& defaults);
// Trims each address and removes every trailing slash; an empty one takes its role's default.
EndpointsSet normalizeEndpoints(const EndpointsSet& set, const EndpointDefaults& defaults);

struct EndpointsOptions {
  EndpointDefaults defaults = builtInEndpointDefaults();
  std::chrono::milliseconds fetch_timeout{4000};
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};

class Endpoints {
 public:
  Endpoints(const core::AppSettings& settings, base::HttpClient& http, EndpointsOptions options = {});

  // Bound. The current list, refreshed when stale; never fails, never absent.
  EndpointMetadata ResolveEndpoints();
  // Bound. FORCE_SYNC_URL when set (without resolving), else the resolved address.
  std::string ResolvedSyncURL();
  std::string ResolvedUpdateURL();
  // Bound. The resolved address.
  std::string ResolvedAdminURL();
  std::string ResolvedStudentWebURL();
  // The personal-account calls' server: PERSONAL_SYNC_SERVER_URL (trimmed, trailing slashes
  // removed) when set, else ResolvedSyncURL.
  std::string personalSyncBaseURL();
  // Bound. The resolved set with sync and update replaced by FORCE_SYNC_URL when set.
  EndpointsSet GetResolvedEndpoints();

 private:
  bool cacheStillFresh() const;
  std::optional<EndpointMetadata> loadCachedEndpoints() const;
  void cacheEndpoints(const EndpointMetadata& metadata) const;
  std::optional<EndpointMetadata> fetchEndpointMetadata(const std::string& url) const;

  const core::AppSettings& settings_;
  base::HttpClient& http_;
  EndpointsOptions options_;

  std::mutex endpointsMu_;
  std::optional<EndpointMetadata> resolved_;  // guarded by endpointsMu_
  std::chrono::steady_clock::time_point fetched_{};  // guarded by endpointsMu_
};

// The trimmed environment value; "" when unset.
std::string endpointsMetadataURL();
std::string forceSyncURL();

}  // namespace kestrowan::session
