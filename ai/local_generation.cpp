/*
 * Posts one blocking chat request to the local model server and folds its outcome, good or bad,
 * into a LocalReply. The proofreading loop is built on that call: it wraps the current text in the
 * refine prompt, sends it, and hands a usable answer to the next pass. The text so far is the only
 * thing carried between passes, so a bad reply costs no more than its own pass.
 */
#include "ai/local_generation.h"

#include "ai/json_reply.h"
#include "base/json.h"
#include "base/utf8_text.h"

namespace kestrowan::ai {
namespace {

constexpr int kRefinePasses = 2;

base::Json localOnlyBody(const std::string& model, const std::string& prompt) {
  base::Json body;
  body["model"] = model;
  body["messages"] = base::Json::array({base::Json{{"role", "user"}, {"content", prompt}}});
  body["stream"] = false;
  body["options"] = base::Json{{"num_ctx", 4096}, {"num_predict", 2048}, {"temperature", 0.5}, {"top_k", 20},
                               {"top_p", 0.5}};
  return body;
}

}  // namespace

std::string refinePrompt(const std::string& text) { return std::string(kRefinePromptHead) + "\n\n" + text; }

LocalReply LocalGeneration::generateAISyncLocalOnly(const std::string& model, const std::string& prompt) {
  base::HttpRequest request;
  request.method = "POST";
  request.url = server_.url(kPathChat);
  request.headers = {{"Content-Type", "application/json"}};
  request.body = base::dumpJson(localOnlyBody(model, prompt));
  request.timeout = timeout_;
  const auto response = http_.send(request);
  // Checks go from transport to status to body, so the error names the first stage that failed: a
  // 404 ends as "local server status 404" without its body being parsed.
  if (!response.ok()) return {false, "", response.error};
  if (response.status != 200) return {false, "", "local server status " + std::to_string(response.status)};
  const auto first = readFirstJsonObject(response.body);
  if (!first.object) return {false, "", first.error};
  if (auto text = replyText(*first.object)) return {true, std::move(*text), ""};
  return {false, "", "unknown response format"};
}

std::string LocalGeneration::refineLocalSentence(const std::string& model, const std::string& current_sentence) {
  std::string refined = current_sentence;
  for (int pass = 0; pass < kRefinePasses; ++pass) {
    const auto reply = generateAISyncLocalOnly(model, refinePrompt(refined));
    // Not a break: after a failed first pass the second still gets its try, on the same text.
    if (!reply.ok) continue;
    std::string trimmed = base::trimSpace(reply.text);
    if (!trimmed.empty()) refined = std::move(trimmed);
  }
  return refined;
}

}  // namespace kestrowan::ai
