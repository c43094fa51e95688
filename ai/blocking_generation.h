#pragma once
// The one-shot AI call: cloud proxy or local model server by the model name, names masked for
// personal-data tasks bound for the cloud, guardrail system text, profanity filter and, for a
// local model, two proofreading passes.
#include <chrono>
#include <string>

#include "ai/generation_deps.h"
#include "ai/local_generation.h"

namespace kestrowan::ai {

inline constexpr const char* kGuardrailSystemPrompt =
    "당신은 교육적이고 도덕적인 답변만을 작성해야 하는 AI 어시스턴트입니다. 차별적 언어, 혐오 표현, 비속어, 욕설을 "
    "절대 사용하지 마십시오. 도덕적, 법적 문제가 없는 안전하고 교육적인 문장만을 작성해야 합니다.";
inline constexpr const char* kConnectFailedPrefix = "AI 서버 오류 연결 실패: ";
inline constexpr const char* kUnknownReplyFormat = "응답 포맷을 인식할 수 없습니다";
inline constexpr const char* kSchoolServerForbidden =
    "학교 서버가 교사용앱의 클라우드 AI 요청을 허용하지 않았습니다. 서버앱을 최신 버전으로 재시작하거나 내부망 허용 "
    "설정을 확인해주세요.";
inline constexpr const char* kQuotaEvent = "ai:quota_exceeded";
inline constexpr const char* kQuotaEventPayload = "daily budget/quota exceeded";
inline constexpr std::chrono::milliseconds kBlockingTimeout{300'000};

class BlockingGeneration {
 public:
  explicit BlockingGeneration(const GenerationDeps& deps, std::chrono::milliseconds timeout = kBlockingTimeout)
      : deps_(deps), timeout_(timeout) {}

  // The finished text; every failure is a core::OpError with the text the page shows.
  std::string GenerateAISyncTiered(std::string model, std::string prompt, std::string tier, std::string task_type);
  // Tier "standard", no task type.
  std::string GenerateAISync(std::string model, std::string prompt);

 private:
  std::string generate(const std::string& model, const std::string& prompt, const std::string& tier,
                       const std::string& task_type, bool force_local);

  const GenerationDeps deps_;
  std::chrono::milliseconds timeout_;
};

// Status 429, or an error text that mentions the quota in any letter case.
bool isQuotaFailure(int status, const std::string& error_text);

}  // namespace kestrowan::ai
