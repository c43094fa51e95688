/*
 * Adds word spacing to a query by asking the administrative web service's proxy first and the
 * local model server second. Both requests and the model list share one deadline, each getting
 * only the time still left. An answer is cleaned of quote marks and white space, and one that is
 * empty after that counts as no answer, so control falls to the next source and at last to the
 * query itself.
 */
#include "knowledge/query_refiner.h"

#include <optional>

#include "ai/json_reply.h"
#include "ai/routing.h"
#include "base/json.h"
#include "base/utf8_text.h"

namespace kestrowan::knowledge {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kLocalPromptHead =
    "당신은 한국어 검색 전문가입니다. 다음 띄어쓰기가 없는 문장을 검색에 적합하도록 띄어쓰기를 추가하여 교정해 "
    "주세요. 부연설명 없이 오직 교정된 결과만 한 줄로 출력하세요.\n\n입력: ";
constexpr const char* kLocalPromptTail = "\n출력:";
constexpr const char* kProxySystemText =
    "당신은 한국어 검색 전문가입니다. 사용자가 입력한 띄어쓰기 없는 문장을 검색에 적합하도록 띄어쓰기를 추가하여 "
    "교정해 주세요. 부연설명 없이 오직 교정된 결과만 한 줄로 출력하세요.";
constexpr std::string_view kQuoteMarks = "\"'` ";
constexpr int kMaxTokens = 50;

// Strips quotes, backticks and spaces from both ends, but not line breaks. A line break outside
// the quotes therefore shields them, which is why the order of this and trimSpace matters to the
// callers.
std::string trimMarks(std::string_view text) {
  const auto first = text.find_first_not_of(kQuoteMarks);
  if (first == std::string_view::npos) return "";
  const auto last = text.find_last_not_of(kQuoteMarks);
  return std::string(text.substr(first, last - first + 1));
}

class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds span) : end_(Clock::now() + span) {}
  std::chrono::milliseconds left() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now());
  }
  // left() goes negative after the end and drops fractions of a millisecond, so 0.4 ms left
  // already counts as passed.
  bool passed() const { return left().count() <= 0; }

 private:
  Clock::time_point end_;
};

std::optional<base::Json> firstObject(const base::HttpResponse& response) {
  if (!response.ok()) return std::nullopt;
  return ai::readFirstJsonObject(response.body).object;
}

}  // namespace

std::string QueryRefiner::RefineSearchQuery(const std::string& query) {
  // Only a space inside the trimmed query counts as spacing; spaces at its ends do not.
  if (base::trimSpace(query).find(' ') != std::string::npos || base::runeCount(query) < 2) return query;
  const Deadline deadline(deps_.deadline);
  // Read before either request, though only the local one uses it, so its time comes off what both
  // have left.
  const std::string model =
      choosePreferredModel(readInstalledModelNames(deps_.http, deps_.server, std::min(deps_.tags_timeout, deadline.left())));

  if (deps_.router.isCloudAIReachable()) {
    // Whichever server answered the check, the request goes to the administrative web service.
    const std::string admin_base = ai::envValue(ai::kAdminWebBaseVariable);
    if (!admin_base.empty() && !deadline.passed()) {
      base::Json body = ai::proxyPayload(kProxySystemText, query, deps_.proxy.schoolCode(), ai::kTierStandard, "");
      body["num_predict"] = kMaxTokens;
      base::HttpRequest request;
      request.method = "POST";
      request.url = admin_base + ai::kProxyPath;
      request.headers = {{"Content-Type", "application/json"},
                         {"Authorization", "Bearer " + ai::envValue(ai::kSchoolSyncApiKeyVariable)}};
      request.body = base::dumpJson(body);
      // The proxy may use up all the remaining time; the check before the local request then
      // returns the query.
      request.timeout = deadline.left();
      if (const auto reply = firstObject(deps_.http.send(request))) {
        const auto message = reply->find("message");
        if (message != reply->end() && message->is_object()) {
          const std::string content = base::jsonString(*message, "content");
          // Marks go first here: a content of "\n'a b'\n" loses its line breaks but keeps its
          // quotes.
          if (std::string cleaned = base::trimSpace(trimMarks(content)); !cleaned.empty()) return cleaned;
        }
      }
    }
  }

  if (deadline.passed()) return query;
  const base::Json body{{"model", model},
                        {"prompt", kLocalPromptHead + query + kLocalPromptTail},
                        {"stream", false},
                        {"options", {{"temperature", 0}, {"num_predict", kMaxTokens}}}};
  const auto reply = firstObject(deps_.http.postJson(deps_.server.url(ai::kPathGenerate), base::dumpJson(body),
                                                     deadline.left()));
  if (reply) {
    // The other order from the proxy's: white space goes first, so "\n'a b'\n" becomes a b. An
    // answer of nothing but quotes ends up empty and the query is returned.
    if (std::string cleaned = trimMarks(base::trimSpace(base::jsonString(*reply, "response"))); !cleaned.empty()) {
      return cleaned;
    }
  }
  return query;
}

}  // namespace kestrowan::knowledge
