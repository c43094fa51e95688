#pragma once
// Todos from a school notice: a model lists the tasks with their steps, each is stored as a
// school todo with its checklist and announced to the page as "todo:extracted".
#include <chrono>
#include <string>
#include <string_view>

#include "ai/ai_router.h"
#include "ai/blocking_generation.h"
#include "ai/local_model_server.h"
#include "base/http_client.h"
#include "base/record.h"
#include "core/event_sink.h"
#include "knowledge/installed_models.h"
#include "knowledge/knowledge_seams.h"
#include "records/todo.h"

namespace kestrowan::knowledge {

inline constexpr const char* kTodoContentTooShort = "문서 내용이 너무 짧아 할 일을 추출할 수 없습니다";
inline constexpr const char* kTodoAICallFailed = "AI 호출에 실패했습니다: ";
inline constexpr const char* kTodoEmptyAnswer = "AI로부터 빈 응답을 받았습니다";
inline constexpr const char* kTodoNoneSaved = "추출된 할 일이 없거나 저장에 실패했습니다";
inline constexpr const char* kTodoExtractedEvent = "todo:extracted";
inline constexpr const char* kTodoCloudModel = "gpt-4o-mini";

// The payload of the event sent for every extracted todo saved.
struct TodoExtractedNotice {
  std::string title;
  std::string description;
  std::string doc_title;
};
KESTROWAN_RECORD(TodoExtractedNotice, title, description, doc_title)

// The answer without a surrounding Markdown code fence.
std::string cleanMarkdownJSON(std::string_view answer);

struct TodoExtractorDeps {
  base::HttpClient& http;
  const ai::LocalModelServer& server;
  ai::AiRouter& router;
  ai::BlockingGeneration& generation;
  const records::TodoList& todos;
  // Drops events while no window context is stored.
  core::EventSink& events;
  std::chrono::milliseconds tags_timeout = kInstalledModelsTimeout;
};

class TodoExtractor : public TodoExtraction {
 public:
  explicit TodoExtractor(TodoExtractorDeps deps) : deps_(deps) {}

  // Fails (core::OpError) with the text the knowledge page shows.
  void ExtractTodoAndNotifyFromDoc(const std::string& docTitle, const std::string& markdownContent) override;
  std::string selectBestModel();

 private:
  TodoExtractorDeps deps_;
};

}  // namespace kestrowan::knowledge
