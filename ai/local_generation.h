#pragma once
// One plain chat request to the local model server (user message only), and the two
// proofreading passes every local answer gets before the teacher sees it as final.
#include <chrono>
#include <string>

#include "ai/local_model_server.h"
#include "base/http_client.h"

namespace kestrowan::ai {

inline constexpr const char* kRefinePromptHead =
    "당신은 문장 교정 전문가입니다. 다음 문장의 띄어쓰기, 맞춤법, 그리고 문맥상 호응과 자연스러움을 검증하고 "
    "오류를 수정해주세요. 절대 다른 불필요한 설명이나 인삿말 없이, 오직 교정된 최종 문장만 한 줄로 출력해주세요:";
inline constexpr std::chrono::milliseconds kLocalOnlyTimeout{180'000};

struct LocalReply {
  bool ok = false;
  std::string text;   // when ok
  std::string error;  // when not
};

class LocalGeneration {
 public:
  LocalGeneration(base::HttpClient& http, const LocalModelServer& server,
                  std::chrono::milliseconds timeout = kLocalOnlyTimeout)
      : http_(http), server_(server), timeout_(timeout) {}

  // One unstreamed chat with only the user message; no cancellation, only the time-out.
  LocalReply generateAISyncLocalOnly(const std::string& model, const std::string& prompt);
  // Two passes; a pass that fails or answers blank keeps the text it was given. Never fails.
  std::string refineLocalSentence(const std::string& model, const std::string& current_sentence);

 private:
  base::HttpClient& http_;
  const LocalModelServer& server_;
  std::chrono::milliseconds timeout_;
};

// The proofreading request around a text.
std::string refinePrompt(const std::string& text);

}  // namespace kestrowan::ai
