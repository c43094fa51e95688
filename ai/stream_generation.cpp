#include "ai/stream_generation.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include "ai/blocking_generation.h"
#include "ai/json_object_stream.h"
#include "ai/name_masking.h"
#include "ai/profanity_filter.h"
#include "ai/routing.h"
#include "ai/stream_context.h"
#include "ai/stream_restorer.h"
#include "ai/structured_answer.h"
#include "base/json.h"
#include "base/utf8_text.h"

namespace kestrowan::ai {
namespace {

// The transfer's own time-out lies just past the stream's deadline, so when it fires the
// deadline has passed for certain and the stream says so.
constexpr std::chrono::milliseconds kDeadlineSlack{50};

base::Json localStreamBody(const std::string& model, const std::string& system_text, const std::string& user_text) {
  base::Json body;
  body["model"] = model;
  body["messages"] = base::Json::array({base::Json{{"role", "system"}, {"content", system_text}},
                                        base::Json{{"role", "user"}, {"content", user_text}}});
  body["stream"] = true;
  body["keep_alive"] = "60m";
  body["options"] = base::Json{{"num_ctx", 4096}, {"num_predict", 2048}, {"temperature", 0.6}, {"top_k", 20},
                               {"top_p", 0.5}};
  return body;
}

// `message`.`content` when it is a text; empty otherwise.
std::string pieceOf(const base::Json& object) {
  const auto m = object.find("message");
  if (m == object.end() || !m->is_object()) return {};
  const auto c = m->find("content");
  return c != m->end() && c->is_string() ? c->get<std::string>() : std::string();
}

std::string statusFailure(std::string format, int status, const std::string& text) {
  if (const auto d = format.find("%d"); d != std::string::npos) format.replace(d, 2, std::to_string(status));
  if (const auto s = format.find("%s"); s != std::string::npos) format.replace(s, 2, text);
  return format;
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// A re-run waiting for its start; a cancel or a newer stream drops it and wakes it at once.
class PendingRerun {
 public:
  void drop() {
    {
      std::lock_guard lock(mu_);
      dropped_ = true;
    }
    changed_.notify_all();
  }
  // True when dropped before the pause was over.
  bool droppedWithin(std::chrono::milliseconds pause) {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, pause, [this] { return dropped_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  bool dropped_ = false;
};

}  // namespace

std::string streamSystemText(const std::string& caller_system_prompt) {
  if (caller_system_prompt.empty()) return kGuardrailSystemPrompt;
  return caller_system_prompt + "\n\n" + kGuardrailSystemPrompt;
}

struct StreamGeneration::Stream {
  Request request;
  bool cloud = false;
  std::string system_text;  // as sent: the caller's part masked when names are
  std::string user_text;    // as sent
  RestoreMap restore_map;
  uint64_t id = 0;
  std::shared_ptr<StreamContext> ctx;
};

// What the worker learns while the body arrives.
struct StreamGeneration::Reading {
  enum class Stop { kNone, kCancelled, kPastDeadline, kBroken, kFallback };

  explicit Reading(const RestoreMap& map) : restorer(map) {}

  int status = 0;  // of the reply headers, once they are in
  JsonObjectStream objects;
  StreamRestorer restorer;
  std::string first_draft;  // every raw piece, before restoration and filtering
  Stop stop = Stop::kNone;
  std::string cause;  // for kBroken
};

StreamGeneration::~StreamGeneration() {
  CancelAIGenerate();
  workers_.waitIdle();
}

void StreamGeneration::GenerateAIStream(std::string model, std::string system_prompt, std::string user_message) {
  GenerateAIStreamTiered(std::move(model), std::move(system_prompt), std::move(user_message), kTierStandard, "");
}

void StreamGeneration::GenerateAIStreamTiered(std::string model, std::string system_prompt, std::string user_message,
                                              std::string tier, std::string task_type) {
  begin(Request{std::move(model), std::move(system_prompt), std::move(user_message), std::move(tier),
                std::move(task_type), false},
        std::nullopt);
}

void StreamGeneration::CancelAIGenerate() {
  if (auto cancel = state_.takeAiCancel()) cancel();
}

void StreamGeneration::begin(Request request, std::optional<uint64_t> pending) {
  auto stream = std::make_shared<Stream>();
  stream->cloud = !request.force_local && isCloudModel(request.model);
  std::string caller_system = request.system_prompt;
  stream->user_text = request.user_message;
  // Only what the caller wrote is masked; the program's own guardrail text goes as it is.
  if (stream->cloud && isPIITaskType(request.task_type)) {
    if (auto names = deps_.names.getStudentNames(); !names.empty()) {
      auto masked = maskTexts({caller_system, stream->user_text}, std::move(names));
      caller_system = std::move(masked.texts[0]);
      stream->user_text = std::move(masked.texts[1]);
      stream->restore_map = std::move(masked.restore_map);
    }
  }
  stream->system_text = streamSystemText(caller_system);
  stream->request = std::move(request);
  stream->id = next_id_++;
  stream->ctx = std::make_shared<StreamContext>(StreamContext::Clock::now() + options_.deadline);

  auto cancel = [ctx = stream->ctx] { ctx->cancel(); };
  if (pending) {
    if (!state_.replaceAiCancelIf(*pending, stream->id, std::move(cancel))) return;
  } else if (auto previous = state_.swapAiCancel(stream->id, std::move(cancel))) {
    previous();  // outside the lock: the previous stream falls silent before this one starts
  }
  workers_.start([this, stream] { run(*stream); });
}

bool StreamGeneration::emit(Stream& stream, const char* name, const std::string& payload) {
  return stream.ctx->emit(deps_.events, name, payload);
}

std::optional<base::HttpRequest> StreamGeneration::buildRequest(Stream& stream) {
  if (stream.cloud) {
    const auto body = proxyPayload(stream.system_text, stream.user_text, deps_.proxy.schoolCode(), stream.request.tier,
                                   stream.request.task_type);
    auto built = deps_.proxy.buildAIProxyRequest(stream.ctx->token(), base::dumpJson(body));
    if (!built.request) {
      emit(stream, kErrorEvent, kRequestBuildFailed + built.error);
      return std::nullopt;
    }
    return std::move(built.request);
  }
  base::HttpRequest request;
  try {
    request.body = base::dumpJson(localStreamBody(stream.request.model, stream.system_text, stream.user_text));
  } catch (const std::exception& e) {
    emit(stream, kErrorEvent, std::string(kRequestEncodeFailed) + e.what());
    return std::nullopt;
  }
  request.method = "POST";
  request.url = deps_.server.url(kPathChat);
  request.headers = {{"Content-Type", "application/json"}};
  request.cancel = stream.ctx->token();
  return request;
}

void StreamGeneration::run(Stream& stream) {
  // On every way out the stream's own context ends, and the slot is emptied if it is still ours.
  struct Exit {
    Stream& stream;
    core::AppState& state;
    const std::function<void()>& ended;
    ~Exit() {
      stream.ctx->cancel();
      state.clearAiCancelIf(stream.id);
      if (ended) ended();
    }
  } exit{stream, state_, options_.on_stream_end};

  auto request = buildRequest(stream);
  if (!request) return;

  Reading reading(stream.restore_map);
  const bool cloud = stream.cloud;
  StreamContext& ctx = *stream.ctx;
  request->timeout = ctx.remaining() + kDeadlineSlack;
  request->stream_if_status = [&reading](int status) {
    reading.status = status;
    return status == 200;
  };
  request->on_body = [&](std::string_view bytes) {
    reading.objects.feed(bytes);
    base::Json object;
    for (;;) {
      if (ctx.ended()) {
        reading.stop = ctx.cancelled() ? Reading::Stop::kCancelled : Reading::Stop::kPastDeadline;
        return false;
      }
      const auto next = reading.objects.next(object);
      if (next == JsonObjectStream::Next::kNeedMore) return true;
      if (next == JsonObjectStream::Next::kBroken) {
        reading.stop = Reading::Stop::kBroken;
        reading.cause = reading.objects.error();
        return false;
      }
      if (cloud && shouldFallbackLocal(object)) {
        reading.stop = Reading::Stop::kFallback;
        return false;
      }
      // A model that fails mid-answer says so in an object of its own; what came before is no
      // finished answer.
      if (std::string error = base::jsonString(object, "error"); !error.empty()) {
        reading.stop = Reading::Stop::kBroken;
        reading.cause = std::move(error);
        return false;
      }
      const std::string piece = pieceOf(object);
      if (piece.empty()) continue;  // such as the model server's closing object
      reading.first_draft += piece;
      const std::string shown = reading.restorer.Feed(piece);
      if (!shown.empty() && !emit(stream, kChunkEvent, cleanProfanity(shown))) {
        reading.stop = Reading::Stop::kCancelled;
        return false;
      }
    }
  };
  const auto response = deps_.http.send(*request);
  finish(stream, reading, response);
}

void StreamGeneration::finish(Stream& stream, Reading& reading, const base::HttpResponse& response) {
  StreamContext& ctx = *stream.ctx;
  switch (reading.stop) {
    case Reading::Stop::kCancelled:
      return;
    case Reading::Stop::kPastDeadline:
      return endWithError(stream, reading, kStreamDeadlinePassed);
    case Reading::Stop::kBroken:
      return endWithError(stream, reading, kStreamCutOff + reading.cause);
    case Reading::Stop::kFallback:
      if (emit(stream, kFallbackEvent, kFallbackPayload)) scheduleRerun(stream, std::chrono::milliseconds(0));
      return;
    case Reading::Stop::kNone:
      break;
  }
  if (ctx.cancelled()) return;
  if (ctx.pastDeadline()) return endWithError(stream, reading, kStreamDeadlinePassed);
  if (!response.ok()) {
    // Headers of a good reply were in: the body broke off while it was being read.
    if (reading.status == 200) return endWithError(stream, reading, kStreamCutOff + response.error);
    emit(stream, kErrorEvent, stream.cloud ? kCloudUnreachable : kLocalUnreachable);
    return;
  }
  if (response.status != 200) return failedStatus(stream, response);
  if (!reading.objects.finish()) return endWithError(stream, reading, kStreamCutOff + reading.objects.error());
  endPhase(stream, reading);
}

// What was held back is shown first; the pieces already shown stay, and nothing is proofread.
void StreamGeneration::endWithError(Stream& stream, Reading& reading, const std::string& message) {
  const std::string held = reading.restorer.Flush();
  if (!held.empty() && !emit(stream, kChunkEvent, cleanProfanity(held))) return;
  emit(stream, kErrorEvent, message);
}

void StreamGeneration::endPhase(Stream& stream, Reading& reading) {
  const std::string held = reading.restorer.Flush();
  if (!held.empty() && !emit(stream, kChunkEvent, cleanProfanity(held))) return;
  // Data answers (JSON) keep their form: the one-line proofreading would rewrite them as prose.
  const bool proofread = !stream.cloud && !base::trimSpace(reading.first_draft).empty() &&
                         !isStructuredAnswer(reading.first_draft);
  if (proofread) {
    if (!emit(stream, kChunkEvent, kProofreadingNotice)) return;
    // Once begun the passes run to their end; a stream cancelled meanwhile drops their result.
    const std::string refined =
        cleanProfanity(deps_.local.refineLocalSentence(stream.request.model, cleanProfanity(reading.first_draft)));
    if (!emit(stream, kChunkEvent, kFinalPieceHead + refined + "\n")) return;
  }
  emit(stream, kDoneEvent, "");
}

void StreamGeneration::failedStatus(Stream& stream, const base::HttpResponse& response) {
  std::string error_text = response.body;
  if (auto parsed = base::parseJson(response.body); parsed && parsed->is_object()) {
    if (std::string e = base::jsonString(*parsed, "error"); !e.empty()) error_text = std::move(e);
  }
  if (contains(error_text, "requires more system memory") || contains(error_text, "out of memory")) {
    error_text = kMemoryShortage;
  }
  if (stream.cloud && response.status == 403 && error_text == "forbidden") {
    error_text = kSchoolServerForbidden;
  } else if (stream.cloud && isQuotaFailure(response.status, error_text)) {
    if (emit(stream, kQuotaEvent, kQuotaEventPayload) && emit(stream, kChunkEvent, kQuotaNotice) &&
        emit(stream, kFallbackEvent, kFallbackPayload)) {
      scheduleRerun(stream, options_.quota_rerun_pause);
    }
    return;
  }
  emit(stream, kErrorEvent,
       statusFailure(stream.cloud ? kCloudStatusFailure : kLocalStatusFailure, response.status, error_text));
}

void StreamGeneration::scheduleRerun(Stream& stream, std::chrono::milliseconds pause) {
  // Until it starts, the re-run holds the slot under an identity of its own, so a cancel or a
  // newer stream that arrives in the gap drops it and it never starts.
  auto pending = std::make_shared<PendingRerun>();
  const uint64_t pending_id = next_id_++;
  if (!state_.replaceAiCancelIf(stream.id, pending_id, [pending] { pending->drop(); })) return;
  Request rerun = stream.request;
  rerun.tier = kTierStandard;
  rerun.force_local = true;
  workers_.start([this, rerun = std::move(rerun), pending, pending_id, pause]() mutable {
    if (pending->droppedWithin(pause)) return;
    rerun.model = deps_.router.localFallbackModel();
    begin(std::move(rerun), pending_id);
  });
}

}  // namespace kestrowan::ai
