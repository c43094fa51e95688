/*
 * Imitates a local model server's HTTP API for tests: chat, generate, model list, model deletion
 * and embeddings. A request is decoded into a ModelCall, recorded, and given to a script the test
 * has set; the script's answer is then shaped into a whole or streamed reply. Scripts, models and
 * recorded calls share one mutex-guarded state, since requests and the test may touch it from
 * different threads. Setters apply to requests that come later, and the call lists only grow.
 */
#include "tests/fakes/fake_model_server.h"

#include <algorithm>
#include <mutex>

#include "base/utf8_text.h"

namespace kestrowan::fakes {
namespace {

// One fixed time keeps reply bodies identical from run to run.
constexpr const char* kCreatedAt = "2024-05-01T10:00:00.000000000Z";
constexpr size_t kEmbeddingSize = 8;

std::string dump(const base::Json& j) { return base::dumpJson(j); }

ModelCall decodeCall(const RecordedRequest& req) {
  ModelCall call;
  auto body = base::parseJson(req.body);
  // A body that isn't a JSON object gives a call with default fields instead of an error, so the
  // request is still recorded and answered.
  if (!body || !body->is_object()) return call;
  call.body = *body;
  call.model = base::jsonString(*body, "model");
  call.prompt = base::jsonString(*body, "prompt");
  // Streaming is the default: a request must say "stream": false to get one whole body.
  call.stream = base::jsonBool(*body, "stream", true);
  if (auto it = body->find("messages"); it != body->end() && it->is_array()) {
    for (const auto& m : *it) {
      if (m.is_object()) call.messages.push_back({base::jsonString(m, "role"), base::jsonString(m, "content")});
    }
  }
  return call;
}

// Splits at character boundaries into pieces of at most `runes` characters.
std::vector<std::string> splitRunes(const std::string& text, size_t runes) {
  std::vector<std::string> out;
  // A size of 0 is treated as 1. "abcde" at 2 gives "ab", "cd", "e"; an empty text gives no
  // pieces.
  if (runes == 0) runes = 1;
  std::string rest = text;
  while (!rest.empty()) {
    std::string piece = base::truncateRunes(rest, runes);
    // Takes one byte when no character could be cut, because an empty piece would leave rest
    // unchanged and the loop would never end.
    if (piece.empty()) piece = rest.substr(0, 1);
    rest.erase(0, piece.size());
    out.push_back(std::move(piece));
  }
  return out;
}

FakeReply errorReply(int status, const std::string& error) {
  FakeReply reply;
  reply.status = status;
  reply.body = dump(base::Json{{"error", error}});
  return reply;
}

// The reply an answer makes; `generate` puts the text in `response` as /api/generate does.
FakeReply replyFor(const ModelCall& call, const ModelAnswer& answer, bool generate) {
  FakeReply reply;
  reply.status = answer.status;
  reply.delay = answer.delay;
  // A failure is sent as one plain body even when the call asked for a stream.
  if (answer.status != 200) {
    reply.body = answer.raw_body ? *answer.raw_body : dump(base::Json{{"error", answer.error}});
    return reply;
  }
  // Only chat is streamed; generate gets one whole body whatever its stream flag says.
  if (call.stream && !generate) {
    reply.content_type = "application/x-ndjson";
    reply.chunk_delay = answer.piece_delay;
    reply.before_chunk = answer.before_piece;
    reply.cut_off = answer.cut_off;
    // Raw chunks go out exactly as given, with no closing "done" line added, so a test can send
    // malformed or unfinished streams.
    if (!answer.raw_chunks.empty()) {
      reply.chunks = answer.raw_chunks;
      return reply;
    }
    // Pieces given by the test win over the text. With neither, the stream is just the closing
    // line.
    const auto pieces = answer.pieces.empty() ? splitRunes(answer.text, answer.piece_runes) : answer.pieces;
    for (const auto& piece : pieces) {
      reply.chunks.push_back(dump(base::Json{{"model", call.model},
                                             {"created_at", kCreatedAt},
                                             {"message", {{"role", "assistant"}, {"content", piece}}},
                                             {"done", false}}) +
                             "\n");
    }
    // A stream that is cut off must not carry the "done" line, or the client would take it as
    // complete.
    if (answer.cut_off) return reply;
    reply.chunks.push_back(dump(base::Json{{"model", call.model},
                                           {"created_at", kCreatedAt},
                                           {"message", {{"role", "assistant"}, {"content", ""}}},
                                           {"done_reason", "stop"},
                                           {"done", true}}) +
                           "\n");
    return reply;
  }
  if (answer.raw_body) {
    reply.body = *answer.raw_body;
    return reply;
  }
  base::Json body{{"model", call.model}, {"created_at", kCreatedAt}};
  // An answer can also ask for the "response" key on a chat reply, to test a client against the
  // other shape.
  if (generate || answer.field == "response") {
    body["response"] = answer.text;
  } else {
    body["message"] = {{"role", "assistant"}, {"content", answer.text}};
  }
  body["done_reason"] = "stop";
  body["done"] = true;
  reply.body = dump(body);
  return reply;
}

// Adds each byte, scaled to 0..1, to the slot of its position modulo 8: "ab" gives 97/255 and
// 98/255 in the first two slots. Equal prompts get equal vectors, and an empty prompt gets all
// zeros.
std::vector<double> defaultEmbedding(const ModelCall& call) {
  std::vector<double> v(kEmbeddingSize, 0.0);
  for (size_t i = 0; i < call.prompt.size(); ++i) {
    v[i % kEmbeddingSize] += static_cast<unsigned char>(call.prompt[i]) / 255.0;
  }
  return v;
}

}  // namespace

// Counts neighbouring character pairs in hashed slots, so texts that share pairs get similar
// vectors. "abab" adds 2 to the slot of "ab" and 1 to that of "ba"; two pairs may fall in the same
// slot.
std::vector<double> bigramEmbedding(const std::string& text, size_t dimension) {
  std::vector<double> v(dimension, 0.0);
  // Returns before the modulo below, which would divide by zero.
  if (dimension == 0) return v;
  const std::vector<std::string> chars = splitRunes(text, 1);
  // Written as i + 1 < size because size - 1 would wrap round on an empty text.
  for (size_t i = 0; i + 1 < chars.size(); ++i) {
    // Pairs that touch white space are skipped: "ab cd" counts "ab" and "cd" but nothing across
    // the gap.
    if (base::trimSpace(chars[i]).empty() || base::trimSpace(chars[i + 1]).empty()) continue;
    uint32_t h = 2166136261u;
    // The hash is worked out here with wrapping 32-bit arithmetic, and the cast keeps bytes above
    // 127 from being sign-extended, so a pair lands in the same slot on any platform.
    for (const char c : chars[i] + chars[i + 1]) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    v[h % dimension] += 1.0;
  }
  return v;
}

// Searches from the end, so the newest message of that role wins; "" when there is none.
std::string ModelCall::lastOf(const std::string& role) const {
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    if (it->role == role) return it->content;
  }
  return {};
}

ModelAnswer ModelAnswer::ok(std::string text) {
  ModelAnswer a;
  a.text = std::move(text);
  return a;
}

ModelAnswer ModelAnswer::failure(int status, std::string error) {
  ModelAnswer a;
  a.status = status;
  a.error = std::move(error);
  return a;
}

ModelAnswer ModelAnswer::raw(int status, std::string body) {
  ModelAnswer a;
  a.status = status;
  a.raw_body = std::move(body);
  return a;
}

// Held by shared pointer, by the server and by its route handlers. Take mu before touching a
// field; installed() takes no lock itself and relies on its caller holding it.
struct FakeModelServer::State {
  mutable std::mutex mu;
  ModelScript chat = [](const ModelCall&) { return ModelAnswer::ok("ok"); };
  ModelScript generate = [](const ModelCall&) { return ModelAnswer::ok("ok"); };
  EmbeddingScript embeddings = defaultEmbedding;
  std::vector<FakeModel> models;
  std::optional<FakeReply> tags_override;
  bool require_installed = false;
  std::vector<ModelCall> chat_calls;
  std::vector<ModelCall> generate_calls;
  std::vector<ModelCall> embedding_calls;

  bool installed(const std::string& model) const {
    // The name must match in full; no tag is added or stripped.
    return std::any_of(models.begin(), models.end(), [&](const FakeModel& m) { return m.name == model; });
  }

  FakeReply answerModel(const RecordedRequest& req, bool generate_route) {
    const ModelCall call = decodeCall(req);
    ModelScript script;
    {
      std::lock_guard lock(mu);
      (generate_route ? generate_calls : chat_calls).push_back(call);
      if (require_installed && !installed(call.model)) {
        return errorReply(404, "model \"" + call.model + "\" not found, try pulling it first");
      }
      // Copied under the lock, so a script replaced meanwhile doesn't affect this call.
      script = generate_route ? generate : chat;
    }
    // Scripts run outside the lock, so they may call back into the server.
    return replyFor(call, script(call), generate_route);
  }
};

FakeModelServer::FakeModelServer(std::string host, int port)
    : state_(std::make_shared<State>()), peer_(std::move(host), port) {
  // The handlers capture this copy and not the server object, so the state lives as long as any of
  // them does.
  auto st = state_;
  peer_.route("POST", "/api/chat", [st](const RecordedRequest& req) { return st->answerModel(req, false); });
  peer_.route("POST", "/api/generate", [st](const RecordedRequest& req) { return st->answerModel(req, true); });
  peer_.route("GET", "/api/tags", [st](const RecordedRequest&) {
    std::lock_guard lock(st->mu);
    // A set override replaces the whole reply, its status included, and the model list isn't
    // consulted.
    if (st->tags_override) return *st->tags_override;
    base::Json list = base::Json::array();
    for (const auto& m : st->models) {
      list.push_back(base::Json{{"name", m.name},
                                {"model", m.name},
                                {"modified_at", m.modified_at},
                                {"size", m.size},
                                {"digest", "sha256:0"},
                                {"details", {{"format", "gguf"}}}});
    }
    FakeReply reply;
    reply.body = dump(base::Json{{"models", list}});
    return reply;
  });
  peer_.route("DELETE", "/api/delete", [st](const RecordedRequest& req) {
    const auto body = base::parseJson(req.body);
    std::string name = body ? base::jsonString(*body, "name") : "";
    // The model may be given as "name" or "model"; "name" wins when both are filled.
    if (name.empty() && body) name = base::jsonString(*body, "model");
    std::lock_guard lock(st->mu);
    // Lookup and removal share one lock, so of two requests deleting a single entry, one succeeds
    // and the other gets 404.
    const auto it = std::find_if(st->models.begin(), st->models.end(), [&](const FakeModel& m) { return m.name == name; });
    if (it == st->models.end()) return errorReply(404, "model '" + name + "' not found");
    st->models.erase(it);
    FakeReply reply;
    reply.body = "";
    return reply;
  });
  peer_.route("POST", "/api/embeddings", [st](const RecordedRequest& req) {
    const ModelCall call = decodeCall(req);
    EmbeddingScript script;
    {
      std::lock_guard lock(st->mu);
      st->embedding_calls.push_back(call);
      // As with chat, the script is copied out and then run without the lock. Embedding calls skip
      // the installed check.
      script = st->embeddings;
    }
    base::Json vec = base::Json::array();
    for (const double d : script(call)) vec.push_back(d);
    FakeReply reply;
    reply.body = dump(base::Json{{"embedding", vec}});
    return reply;
  });
}

void FakeModelServer::answerChat(ModelAnswer answer) {
  onChat([answer = std::move(answer)](const ModelCall&) { return answer; });
}

void FakeModelServer::answerChatInTurn(std::vector<ModelAnswer> answers) {
  // The list, position and mutex are shared because the script is copied for each call; a position
  // held by value would begin again at the first answer every time.
  auto queue = std::make_shared<std::vector<ModelAnswer>>(std::move(answers));
  auto next = std::make_shared<size_t>(0);
  auto mu = std::make_shared<std::mutex>();
  onChat([queue, next, mu](const ModelCall&) {
    std::lock_guard lock(*mu);
    if (queue->empty()) return ModelAnswer::ok("ok");
    const ModelAnswer a = (*queue)[*next];
    // The position stops at the last answer, which then repeats: A, B gives A, B, B, B.
    if (*next + 1 < queue->size()) ++*next;
    return a;
  });
}

void FakeModelServer::onChat(ModelScript script) {
  std::lock_guard lock(state_->mu);
  state_->chat = std::move(script);
}

std::vector<ModelCall> FakeModelServer::chatCalls() const {
  // Returns a copy, so the caller's list stays fixed while further requests arrive.
  std::lock_guard lock(state_->mu);
  return state_->chat_calls;
}

void FakeModelServer::answerGenerate(ModelAnswer answer) {
  onGenerate([answer = std::move(answer)](const ModelCall&) { return answer; });
}

void FakeModelServer::onGenerate(ModelScript script) {
  std::lock_guard lock(state_->mu);
  state_->generate = std::move(script);
}

std::vector<ModelCall> FakeModelServer::generateCalls() const {
  std::lock_guard lock(state_->mu);
  return state_->generate_calls;
}

void FakeModelServer::setModels(std::vector<FakeModel> models) {
  // Replaces the whole list. Later delete requests shrink it, which models() then shows.
  std::lock_guard lock(state_->mu);
  state_->models = std::move(models);
}

std::vector<FakeModel> FakeModelServer::models() const {
  std::lock_guard lock(state_->mu);
  return state_->models;
}

void FakeModelServer::answerTags(std::optional<FakeReply> reply) {
  // Passing no reply removes the override and brings back the list built from the models.
  std::lock_guard lock(state_->mu);
  state_->tags_override = std::move(reply);
}

void FakeModelServer::requireInstalledModels(bool on) {
  // While on, chat and generate answer 404 for a model that isn't in the list, without running
  // their script.
  std::lock_guard lock(state_->mu);
  state_->require_installed = on;
}

void FakeModelServer::onEmbeddings(EmbeddingScript script) {
  std::lock_guard lock(state_->mu);
  state_->embeddings = std::move(script);
}

void FakeModelServer::embedBigrams(size_t dimension) {
  // Only the prompt is embedded; the model's name has no influence, so different models give equal
  // vectors.
  onEmbeddings([dimension](const ModelCall& call) { return bigramEmbedding(call.prompt, dimension); });
}

std::vector<ModelCall> FakeModelServer::embeddingCalls() const {
  std::lock_guard lock(state_->mu);
  return state_->embedding_calls;
}

}  // namespace kestrowan::fakes
