#pragma once
// The cloud AI proxy's request: endpoint and credential for the current mode, and the body.
#include <memory>
#include <optional>
#include <string>

#include "ai/ai_peers.h"
#include "base/http_client.h"
#include "base/json.h"
#include "core/app_mode.h"
#include "core/app_state.h"

namespace kestrowan::ai {

inline constexpr const char* kProxyPath = "/api/ai/proxy/chat";
inline constexpr const char* kPersonalProxyPath = "/api/personal/ai/proxy/chat";
inline constexpr const char* kAdminWebBaseVariable = "ADMIN_WEB_BASE_URL";
inline constexpr const char* kSchoolSyncApiKeyVariable = "SCHOOL_SYNC_API_KEY";
inline constexpr const char* kPersonalSignInNeeded =
    "개인 계정 로그인이 필요합니다. 설정에서 개인 계정으로 로그인한 뒤 다시 시도해주세요.";

// The proxy body: messages (system, then user; each `content` then `role`), num_predict 2048,
// school_code, then tier and task_type as applyAIHints writes them.
base::Json proxyPayload(const std::string& system_text, const std::string& user_text, const std::string& school_code,
                        const std::string& tier, const std::string& task_type);

struct BuiltRequest {
  std::optional<base::HttpRequest> request;
  std::string error;  // when the request could not be built
};

class AiProxy {
 public:
  AiProxy(core::AppState& state, core::AppMode& mode, AiPeers& peers) : state_(state), mode_(mode), peers_(peers) {}

  // Builds, without sending, the POST for the current mode; `cancel` (may be null) travels with
  // it. In school mode this runs the school-server check first.
  BuiltRequest buildAIProxyRequest(std::shared_ptr<base::CancelToken> cancel, std::string body);

  std::string schoolCode() const { return state_.schoolCode(); }

 private:
  core::AppState& state_;
  core::AppMode& mode_;
  AiPeers& peers_;
};

// An environment value with surrounding blanks removed; empty when unset.
std::string envValue(const char* name);

}  // namespace kestrowan::ai
