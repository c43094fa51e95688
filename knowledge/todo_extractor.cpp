#include "knowledge/todo_extractor.h"

#include "ai/routing.h"
#include "base/json.h"
#include "base/log.h"
#include "base/utf8_text.h"
#include "core/op_error.h"
#include "knowledge/log_quote.h"

namespace kestrowan::knowledge {
namespace {

// Ends in the title label, so the document title has to follow directly. The member names in the
// sample array are the ones parseTodos looks up, so both must change together.
constexpr const char* kPromptHead =
    "당신은 학교 행정 및 업무 분석 AI입니다.\n제공된 [학교 지침/문서]를 정밀하게 분석하여 교사가 \"보고해야 할 "
    "사항\", \"해야 할 일(행정 업무, 제출 등)\", 또는 \"실행 방법/절차\"를 추출하여 구체적인 할 일(Todo) 목록으로 "
    "만들어 주십시오.\n\n또한, 각 할 일(Todo) 마다 이를 완료하기 위해 실행해야 하는 구체적인 세부 단계(세부 할 일 / "
    "체크리스트 항목들)를 2~6개로 쪼개어 구체적으로 명시해 주십시오.\n\n반드시 아래의 JSON Array 포맷으로만 응답해 "
    "주십시오. 다른 설명이나 앞뒤 마크다운 JSON 코드 블록 등은 절대 포함하지 말고 순수 JSON 배열만 반환해 "
    "주십시오:\n[\n  {\n    \"title\": \"할 일 대제목 (예: 방과후학교 자유수강권 지원 계획 보고서 제출)\",\n    "
    "\"description\": \"할 일의 상세 설명, 보고/제출 대상, 기한 및 구체적인 방법/절차 포함\",\n    \"checklist\": [\n "
    "     \"방과후학교 자유수강권 지원 계획(안) 수립 및 결재\",\n      \"학교운영위원회 심의 안건 제출 및 심의\",\n      "
    "\"자유수강권 대상자 교육비 지원 신청 안내장 배부 및 취합\",\n      \"나이스(NEIS) 시스템 대상 학생 자격 확인 및 "
    "등록\",\n      \"내부결재 완료 후 교육지원청 보고서 제출\"\n    ]\n  }\n]\n\n[학교 지침/문서]\n제목: ";
constexpr const char* kFallbackTitleSuffix = " 관련 업무 사항 점검";
constexpr const char* kFallbackDescription =
    "문서로부터 할 일 목록을 추출하지 못했습니다. 상세 내용을 읽고 지침을 확인하세요.";
constexpr const char* kTaskTypeGeneral = "general";
// Counted in characters, not bytes: nine characters are refused and ten pass, however many bytes a
// Korean syllable takes.
constexpr size_t kMinContentRunes = 10;
constexpr int64_t kExtractedPriority = 2;

struct ExtractedTodo {
  std::string title;
  std::string description;
  std::vector<std::string> checklist;
};

std::string textOf(const base::Json& task, const char* key) {
  const auto it = task.find(key);
  if (it == task.end() || it->is_null()) return "";
  if (!it->is_string()) throw std::invalid_argument(std::string(key) + " is not a text");
  return it->get<std::string>();
}

// A JSON array of tasks; null members take their zero value, anything else of the wrong shape
// makes the whole answer unreadable.
std::vector<ExtractedTodo> parseTodos(std::string_view text) {
  const auto parsed = base::parseJson(text);
  if (!parsed) throw std::invalid_argument("the answer is not JSON");
  // A bare null is an empty list rather than an error, so it leads to kTodoNoneSaved and not to
  // the fallback.
  if (parsed->is_null()) return {};
  if (!parsed->is_array()) throw std::invalid_argument("the answer is not a JSON array");
  std::vector<ExtractedTodo> todos;
  for (const auto& task : *parsed) {
    if (task.is_null()) {
      todos.emplace_back();
      continue;
    }
    if (!task.is_object()) throw std::invalid_argument("a task is not an object");
    ExtractedTodo todo{textOf(task, "title"), textOf(task, "description"), {}};
    if (const auto list = task.find("checklist"); list != task.end() && !list->is_null()) {
      if (!list->is_array()) throw std::invalid_argument("checklist is not a list");
      for (const auto& entry : *list) {
        if (entry.is_null()) {
          todo.checklist.emplace_back();
        } else if (entry.is_string()) {
          todo.checklist.push_back(entry.get<std::string>());
        } else {
          throw std::invalid_argument("a checklist entry is not a text");
        }
      }
    }
    todos.push_back(std::move(todo));
  }
  return todos;
}

// Trims the steps, drops blank ones and marks the rest as not done, so "  " and " 결재 " leave the
// single step "결재".
std::string checklistJson(const std::vector<std::string>& entries) {
  std::vector<records::ChecklistItem> items;
  for (const auto& entry : entries) {
    std::string text = base::trimSpace(entry);
    if (!text.empty()) items.push_back({std::move(text), false});
  }
  return items.empty() ? "[]" : records::checklistText(items);
}

// The first name whose lower-case form holds the word.
const std::string* firstHolding(const std::vector<std::string>& names, std::string_view word) {
  // The result points into `names` and is good only while that vector lives. Only the name is
  // lowered, so `word` must already be lower-case.
  for (const auto& name : names) {
    if (base::toLowerAscii(name).find(word) != std::string::npos) return &name;
  }
  return nullptr;
}

}  // namespace

std::string cleanMarkdownJSON(std::string_view answer) {
  std::string text = base::trimSpace(answer);
  constexpr std::string_view kFence = "```";
  if (text.rfind(kFence, 0) == 0) {
    // The whole first line goes, and a language tag such as json with it. Without a line break the
    // opening fence stays: "```[1]```" becomes "```[1]".
    if (const auto lf = text.find('\n'); lf != std::string::npos) text.erase(0, lf + 1);
    if (text.size() >= kFence.size() && text.compare(text.size() - kFence.size(), kFence.size(), kFence) == 0) {
      text.erase(text.size() - kFence.size());
    } else if (const auto last = text.rfind(kFence); last != std::string::npos) {
      // Reached when words follow the closing fence; they are cut off together with it.
      text.erase(last);
    }
  }
  return base::trimSpace(text);
}

std::string TodoExtractor::selectBestModel() {
  // Asked first, so the installed models are not read while the cloud can be reached.
  if (deps_.router.isCloudAIReachable()) return kTodoCloudModel;
  const auto names = readInstalledModelNames(deps_.http, deps_.server, deps_.tags_timeout);
  if (!names) return kDefaultLocalModel;
  // The order of these words outranks the order of the names: with "mistral:7b" listed before
  // "EEVE-Korean-10.8B", the second is chosen.
  for (const char* word : {"qwen2.5", "eeve", "mistral"}) {
    if (const auto* name = firstHolding(*names, word)) return *name;
  }
  return names->empty() ? kDefaultLocalModel : names->front();
}

void TodoExtractor::ExtractTodoAndNotifyFromDoc(const std::string& docTitle, const std::string& markdownContent) {
  base::logf("[TodoExtractor] Starting todo extraction for doc: {}, content length: {}", quoteText(docTitle),
             markdownContent.size());
  // Checked before a model is chosen, so a short text causes no request.
  if (const size_t runes = base::runeCount(markdownContent); runes < kMinContentRunes) {
    base::logf("[TodoExtractor] Content too short ({} chars). Skipping.", runes);
    throw core::OpError(kTodoContentTooShort);
  }
  const std::string model = selectBestModel();
  base::logf("[TodoExtractor] Selected model: {}", quoteText(model));
  const std::string prompt = kPromptHead + docTitle + "\n내용:\n" + markdownContent;

  std::string answer;
  try {
    // A JSON answer is kept from the local proofreading passes, so the parser sees the model's text.
    answer = deps_.generation.GenerateAISyncTiered(model, prompt, ai::kTierStandard, kTaskTypeGeneral);
  } catch (const core::OpError& e) {
    base::logf("[TodoExtractor] GenerateAISyncTiered failed: {}", e.what());
    throw core::OpError(kTodoAICallFailed + std::string(e.what()));
  }
  if (answer.empty()) {
    base::logLine("[TodoExtractor] AI returned empty response");
    throw core::OpError(kTodoEmptyAnswer);
  }
  base::logf("[TodoExtractor] Raw AI response received (len: {})", answer.size());

  std::vector<ExtractedTodo> todos;
  try {
    // parseTodos hands over its list only when all of it was readable; one bad task discards the
    // good ones before it as well.
    todos = parseTodos(cleanMarkdownJSON(answer));
  } catch (const std::invalid_argument& e) {
    base::logf("[TodoExtractor] JSON parsing failed: {}, raw response: {}", e.what(), quoteText(answer));
    todos = {ExtractedTodo{docTitle + kFallbackTitleSuffix, kFallbackDescription, {}}};
  }
  base::logf("[TodoExtractor] Parsed {} todo candidates", todos.size());

  int saved = 0;
  for (const auto& todo : todos) {
    if (todo.title.empty()) continue;
    try {
      deps_.todos.SaveTodoItemWithChecklist(todo.title, todo.description, records::kScopeSchool,
                                            checklistJson(todo.checklist), kExtractedPriority);
    } catch (const std::exception& e) {
      base::logf("[TodoExtractor] Failed to save todo {}: {}", quoteText(todo.title), e.what());
      continue;
    }
    base::logf("[TodoExtractor] Successfully saved todo: {}", quoteText(todo.title));
    deps_.events.emit(kTodoExtractedEvent, base::Json(TodoExtractedNotice{todo.title, todo.description, docTitle}));
    ++saved;
  }
  base::logf("[TodoExtractor] Completed extraction. Saved {} todos.", saved);
  // Covers an empty list, a list of untitled tasks and a run in which the saves all failed.
  if (saved == 0) throw core::OpError(kTodoNoneSaved);
}

}  // namespace kestrowan::knowledge
