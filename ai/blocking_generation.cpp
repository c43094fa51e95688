/*
 * Produces one complete answer per call, from the cloud proxy or the local model server. Both
 * public methods end in generate(), which chooses the route, masks student names where required,
 * sends the request, and then restores the names and filters the text. Local prose is also
 * proofread. A cloud reply that asks for a fallback makes generate() call itself once on the local
 * route, and failed requests or unusable replies end in core::OpError.
 */
#include "ai/blocking_generation.h"

#include "ai/json_reply.h"
#include "ai/name_masking.h"
#include "ai/profanity_filter.h"
#include "ai/routing.h"
#include "ai/structured_answer.h"
#include "base/json.h"
#include "base/utf8_text.h"
#include "core/op_error.h"

namespace kestrowan::ai {
namespace {

// Streaming is off because generate() reads one JSON object from the whole body. num_ctx covers
// prompt and answer together, and num_predict lets the answer take up to 2048 of those 4096
// tokens.
base::Json localChatBody(const std::string& model, const std::string& prompt) {
  base::Json body;
  body["model"] = model;
  body["messages"] = base::Json::array({base::Json{{"role", "system"}, {"content", kGuardrailSystemPrompt}},
                                        base::Json{{"role", "user"}, {"content", prompt}}});
  body["stream"] = false;
  body["options"] = base::Json{{"num_ctx", 4096}, {"num_predict", 2048}, {"temperature", 0.6}, {"top_k", 20},
                               {"top_p", 0.5}};
  return body;
}

// Changes only a to z, so the bytes of Korean text in UTF-8 pass through untouched and the locale
// plays no part.
std::string upperAscii(std::string s) {
  for (auto& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

}  // namespace

// Status 429 is enough by itself; otherwise the word counts in any letter case, so a 500 with
// "Daily quota reached" is a quota failure too.
bool isQuotaFailure(int status, const std::string& error_text) {
  return status == 429 || error_text.find("QUOTA_EXCEEDED") != std::string::npos ||
         upperAscii(error_text).find("QUOTA") != std::string::npos;
}

std::string BlockingGeneration::GenerateAISync(std::string model, std::string prompt) {
  return GenerateAISyncTiered(std::move(model), std::move(prompt), kTierStandard, "");
}

std::string BlockingGeneration::GenerateAISyncTiered(std::string model, std::string prompt, std::string tier,
                                                     std::string task_type) {
  return generate(model, prompt, tier, task_type, false);
}

std::string BlockingGeneration::generate(const std::string& model, const std::string& prompt, const std::string& tier,
                                         const std::string& task_type, bool force_local) {
  // force_local overrides the model's name, which is what ends the fallback after one step.
  const bool cloud = !force_local && isCloudModel(model);
  const bool use_masking = cloud && isPIITaskType(task_type);

  // Only the caller's text carries the teacher's data; the program's own guardrail text goes
  // out as written, so a name that happens to be one of its words cannot alter it.
  const std::string system_text = kGuardrailSystemPrompt;
  // A copy, because the fallback below must start again from the unmasked prompt.
  std::string user_text = prompt;
  RestoreMap restore_map;
  if (use_masking) {
    // With no names on record the text goes out as it is, and the empty restore_map later skips
    // the restoring.
    if (auto names = deps_.names.getStudentNames(); !names.empty()) {
      auto masked = maskPrompt(user_text, std::move(names));
      user_text = std::move(masked.text);
      restore_map = std::move(masked.restore_map);
    }
  }

  base::HttpRequest request;
  if (cloud) {
    const auto body = proxyPayload(system_text, user_text, deps_.proxy.schoolCode(), tier, task_type);
    auto built = deps_.proxy.buildAIProxyRequest(nullptr, base::dumpJson(body));
    if (!built.request) throw core::OpError("request creation error: " + built.error);
    request = std::move(*built.request);
  } else {
    request.method = "POST";
    request.url = deps_.server.url(kPathChat);
    request.headers = {{"Content-Type", "application/json"}};
    // Uses prompt directly; on this route user_text is the same text, since masking applies only
    // to the cloud.
    request.body = base::dumpJson(localChatBody(model, prompt));
  }
  // Applies to each request separately: a fallback starts with a full time limit of its own, and
  // proofreading comes on top of that.
  request.timeout = timeout_;

  const auto response = deps_.http.send(request);
  // Covers only requests that got no usable HTTP reply; error statuses are handled at the end.
  if (!response.ok()) throw core::OpError(kConnectFailedPrefix + response.error);

  if (response.status == 200) {
    const auto first = readFirstJsonObject(response.body);
    if (!first.object) throw core::OpError("JSON 파싱 오류: " + first.error);
    if (cloud && shouldFallbackLocal(*first.object)) {
      // The stand-in runs on the local server whatever its name, so it can never bounce back.
      return generate(deps_.router.localFallbackModel(), prompt, kTierStandard, task_type, true);
    }
    // A reply without text and a reply with empty text are treated alike, as an unknown format.
    std::string text = replyText(*first.object).value_or("");
    if (text.empty()) throw core::OpError(kUnknownReplyFormat);
    // Turns "[학생1]은 성실함." back into "김민수은 성실함." before the filter sees it.
    if (use_masking && !restore_map.empty()) text = restorePrompt(text, restore_map);
    // Filters the answers of both routes. Proofreading returns new model text, so a local answer
    // is filtered a second time after it.
    text = cleanProfanity(text);
    // Data answers (JSON) keep their form: the one-line proofreading would rewrite them as prose.
    if (!cloud && !isStructuredAnswer(text)) text = cleanProfanity(deps_.local.refineLocalSentence(model, text));
    return text;
  }

  std::string error_text = parseErrorBody(response.body, "AI 서버 HTTP " + std::to_string(response.status));
  if (cloud) {
    // Only the exact text "forbidden" is replaced; a 403 with another message keeps its own
    // wording.
    if (response.status == 403 && error_text == "forbidden") error_text = kSchoolServerForbidden;
    // The event comes in addition to the exception below, so the caller still gets the error.
    // Local failures do not raise it.
    if (isQuotaFailure(response.status, error_text)) deps_.events.emit(kQuotaEvent, kQuotaEventPayload);
  }
  throw core::OpError(error_text);
}

}  // namespace kestrowan::ai
