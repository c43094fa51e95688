#pragma once
// A fake local model server for tests, speaking the model server's HTTP interface on a loopback
// address: /api/chat (blocking, or streamed as JSON lines), /api/generate, /api/tags,
// /api/delete and /api/embeddings, with scripted answers, delays, errors and refusal (stop()).
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "tests/fakes/fake_peer.h"

namespace kestrowan::fakes {

struct ChatMessage {
  std::string role;
  std::string content;
};

// One /api/chat or /api/generate request as the server decoded it.
struct ModelCall {
  std::string model;
  std::vector<ChatMessage> messages;  // chat
  std::string prompt;                 // generate, embeddings
  bool stream = true;                 // the server's default when the body does not say
  base::Json body;                    // the whole request body

  // Content of the last message with that role; empty when there is none.
  std::string lastOf(const std::string& role) const;
  std::string userText() const { return lastOf("user"); }
  std::string systemText() const { return lastOf("system"); }
};

struct ModelAnswer {
  std::string text;
  // Streamed pieces; when empty a streamed answer sends `text` in pieces of `piece_runes` characters.
  std::vector<std::string> pieces;
  size_t piece_runes = 4;
  // Where an unstreamed answer carries its text: "message" (message.content) or "response".
  std::string field = "message";
  int status = 200;
  // For a status other than 200: the body {"error": error}.
  std::string error;
  // Sent as it is in place of the body the answer would make (unreadable or unusual replies).
  std::optional<std::string> raw_body;
  // Sent as it is, chunk by chunk, in place of a streamed body.
  std::vector<std::string> raw_chunks;
  std::chrono::milliseconds delay{0};
  std::chrono::milliseconds piece_delay{0};
  // Streamed: called with a chunk's index (each piece, then the closing object) just before it
  // is sent; a test may hold the stream there.
  std::function<void(size_t index)> before_piece;
  // Streamed: the connection drops after the pieces, without the closing object or a proper end.
  bool cut_off = false;

  static ModelAnswer ok(std::string text);
  static ModelAnswer failure(int status, std::string error);
  static ModelAnswer raw(int status, std::string body);
};

struct FakeModel {
  std::string name;
  int64_t size = 0;
  std::string modified_at = "2024-05-01T10:00:00.000000000+09:00";
};

using ModelScript = std::function<ModelAnswer(const ModelCall&)>;
using EmbeddingScript = std::function<std::vector<double>(const ModelCall&)>;

// A deterministic vector of any dimension: every pair of neighbouring characters within a word
// adds 1 to the component its FNV-1a hash picks.
std::vector<double> bigramEmbedding(const std::string& text, size_t dimension);

class FakeModelServer {
 public:
  explicit FakeModelServer(std::string host = "127.0.0.1", int port = 0);
  FakeModelServer(const FakeModelServer&) = delete;
  FakeModelServer& operator=(const FakeModelServer&) = delete;

  std::string baseUrl() const { return peer_.baseUrl(); }
  FakePeer& peer() { return peer_; }
  const FakePeer& peer() const { return peer_; }

  // /api/chat: the same answer every time, answers in turn (the last repeats), or computed.
  void answerChat(ModelAnswer answer);
  void answerChatInTurn(std::vector<ModelAnswer> answers);
  void onChat(ModelScript script);
  std::vector<ModelCall> chatCalls() const;

  // /api/generate, in the same ways; the text goes in `response`.
  void answerGenerate(ModelAnswer answer);
  void onGenerate(ModelScript script);
  std::vector<ModelCall> generateCalls() const;

  // /api/tags lists these models; /api/delete removes one (200) or answers 404.
  void setModels(std::vector<FakeModel> models);
  std::vector<FakeModel> models() const;
  // Replaces the /api/tags reply as a whole (bad bodies, statuses, delays); nullopt restores the list.
  void answerTags(std::optional<FakeReply> reply);
  // When set, chat and generate for a model not in the list answer 404 as the real server does.
  void requireInstalledModels(bool on);

  // /api/embeddings: by default a fixed-size vector made from the prompt's bytes.
  void onEmbeddings(EmbeddingScript script);
  // /api/embeddings answers bigramEmbedding of the prompt: texts sharing words come out close.
  void embedBigrams(size_t dimension);
  std::vector<ModelCall> embeddingCalls() const;

  // Refuses connections until start().
  void stop() { peer_.stop(); }
  void start() { peer_.start(); }

 private:
  struct State;
  std::shared_ptr<State> state_;
  FakePeer peer_;
};

}  // namespace kestrowan::fakes
