#pragma once
// The sync server's status record: read once at start to hand a forced update to the updater in
// school mode, and on request by the page for the personal edition's notice.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "base/http_client.h"
#include "base/json.h"
#include "base/record.h"

namespace kestrowan::session {

inline constexpr char kStatusPath[] = "/api/v1/system/status";
inline constexpr char kThisAppKey[] = "orvalen";
inline constexpr char kForceUpdateMode[] = "force-update";

struct clientActionStatus {
  std::string mode;
  std::string manifest;  // left out when empty
  std::string message;   // left out when empty
};

struct systemStatusResponse {
  std::string status;
  std::string role;
  std::string service;
  std::string server_version;
  std::optional<std::map<std::string, std::string>> min_client_versions;  // null when absent
  std::optional<std::map<std::string, clientActionStatus>> client_action;  // null when absent
  int64_t active_endpoints_version = 0;
  std::string time;
};

KESTROWAN_RECORD(clientActionStatus, mode, (manifest, omitted), (message, omitted))
KESTROWAN_RECORD(systemStatusResponse, status, role, service, server_version, min_client_versions, client_action,
                 active_endpoints_version, time)

struct StatusFetch {
  std::optional<systemStatusResponse> record;
  std::string error;
};

// "system status HTTP " and the standard reason phrase of the code ("" for a code without one).
std::string httpStatusErrorText(int status);
StatusFetch fetchSystemStatus(base::HttpClient& http, const std::string& base, std::chrono::milliseconds timeout);
bool shouldForceDerezorUpdate(const systemStatusResponse* record);

struct SystemStatusDeps {
  base::HttpClient& http;
  std::function<std::string()> sync_url;
  std::function<bool()> is_personal;
  // Starts the updater's check on a thread of its own and returns at once.
  std::function<void()> start_update_check;
  std::chrono::milliseconds timeout{4000};
};

class SystemStatus {
 public:
  explicit SystemStatus(SystemStatusDeps deps) : deps_(std::move(deps)) {}

  // Bound. The empty record on any failure.
  systemStatusResponse GetSystemStatus();
  // Once at start, on a thread of its own.
  void checkSystemStatusAndAct();

 private:
  SystemStatusDeps deps_;
};

}  // namespace kestrowan::session
