#pragma once
// The streamed AI call: the answer reaches the page piece by piece as events while the model
// writes. At most one stream is current; a newer one or CancelAIGenerate silences it. When the
// cloud proxy sends the work back or its quota is used up, the same work runs again on a local
// model.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "ai/generation_deps.h"
#include "base/background_tasks.h"
#include "base/http_client.h"
#include "core/app_state.h"

namespace kestrowan::ai {

inline constexpr const char* kChunkEvent = "ai:chunk";
inline constexpr const char* kDoneEvent = "ai:done";
inline constexpr const char* kErrorEvent = "ai:error";
inline constexpr const char* kFallbackEvent = "ai:fallback";
inline constexpr const char* kFallbackPayload = "보안 모드(로컬 모델) 자동 전환";

inline constexpr const char* kProofreadingNotice = "\n\n*[로컬 AI: 맞춤법 및 문장 호응 2차 교정 진행 중...]*\n";
inline constexpr const char* kFinalPieceHead = "\n[최종 교정 완료본]\n";
inline constexpr const char* kQuotaNotice =
    "\n\n*[시스템 알림: 클라우드 AI 사용 한도를 초과하여 보안 모드(로컬 모델)에서 답변을 자동으로 다시 생성합니다...]*\n\n";

inline constexpr const char* kRequestBuildFailed = "요청 생성 실패: ";
inline constexpr const char* kRequestEncodeFailed = "요청 직렬화 실패: ";
inline constexpr const char* kCloudUnreachable =
    "클라우드 AI 서버 커넥션 오류. Dashboard 서비스 또는 네트워크가 실행 중인지 확인해주세요.";
inline constexpr const char* kLocalUnreachable =
    "Ollama 서버에 연결할 수 없습니다 (localhost:11434). Ollama가 실행 중인지 확인해주세요.";
inline constexpr const char* kMemoryShortage =
    "컴퓨터의 메모리(RAM)가 부족하여 선택한 AI 모델을 실행할 수 없습니다. 더 작고 가벼운 모델(예: Qwen2.5 1.5B)을 "
    "사용해 보시거나 안 쓰는 프로그램을 종료해 주세요.";
inline constexpr const char* kCloudStatusFailure = "클라우드 AI 연결 오류 (%d): %s";
inline constexpr const char* kLocalStatusFailure = "Ollama 연결 오류 (%d): %s";
inline constexpr const char* kStreamDeadlinePassed = "AI 응답 시간이 초과되었습니다 (600초).";
inline constexpr const char* kStreamCutOff = "AI 응답이 중간에 끊어졌습니다: ";

inline constexpr std::chrono::milliseconds kStreamDeadline{600'000};
inline constexpr std::chrono::milliseconds kQuotaRerunPause{1000};

// Defaults are the working values; tests shorten them.
struct StreamOptions {
  std::chrono::milliseconds deadline = kStreamDeadline;
  std::chrono::milliseconds quota_rerun_pause = kQuotaRerunPause;
  // Told as each stream's worker ends, once it has let go of the cancel slot; tests wait on it.
  std::function<void()> on_stream_end;
};

// The system text of a stream: the caller's own, two line feeds, then the guardrail; the
// guardrail alone when the caller gave none.
std::string streamSystemText(const std::string& caller_system_prompt);

class StreamGeneration {
 public:
  StreamGeneration(const GenerationDeps& deps, core::AppState& state, StreamOptions options = {})
      : deps_(deps), state_(state), options_(options) {}
  // Cancels the current stream and any pending re-run, and waits for every worker.
  ~StreamGeneration();
  StreamGeneration(const StreamGeneration&) = delete;
  StreamGeneration& operator=(const StreamGeneration&) = delete;

  // Returns at once; the outcome arrives only as events.
  void GenerateAIStreamTiered(std::string model, std::string system_prompt, std::string user_message, std::string tier,
                              std::string task_type);
  // Tier "standard", no task type.
  void GenerateAIStream(std::string model, std::string system_prompt, std::string user_message);
  void CancelAIGenerate();

  // Until every worker and pending re-run started so far has ended.
  void waitIdle() { workers_.waitIdle(); }

 private:
  struct Request {
    std::string model;
    std::string system_prompt;  // the caller's own
    std::string user_message;   // the caller's own, never masked
    std::string tier;
    std::string task_type;
    bool force_local = false;  // a re-run: the local server answers whatever the name
  };
  struct Stream;
  struct Reading;

  // Makes the stream current and starts its worker. A re-run passes the identity its pending
  // entry holds in the cancel slot, and starts only while that entry is still there.
  void begin(Request request, std::optional<uint64_t> pending);
  void run(Stream& stream);
  std::optional<base::HttpRequest> buildRequest(Stream& stream);
  void finish(Stream& stream, Reading& reading, const base::HttpResponse& response);
  void endPhase(Stream& stream, Reading& reading);
  void endWithError(Stream& stream, Reading& reading, const std::string& message);
  void failedStatus(Stream& stream, const base::HttpResponse& response);
  void scheduleRerun(Stream& stream, std::chrono::milliseconds pause);
  bool emit(Stream& stream, const char* name, const std::string& payload);

  const GenerationDeps deps_;
  core::AppState& state_;
  const StreamOptions options_;
  std::atomic<uint64_t> next_id_{1};
  base::BackgroundTasks workers_;  // last: joined before the rest goes
};

}  // namespace kestrowan::ai
