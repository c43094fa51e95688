#pragma once
// Vectors of texts from the local model server's one embedding model, their stored form and
// their similarity.
#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ai/local_model_server.h"
#include "base/http_client.h"

namespace kestrowan::knowledge {

using Vector = std::vector<double>;

inline constexpr const char* kEmbeddingModel = "nomic-embed-text";

// A chunk's vector may wait for a model that is still loading; a question's vector is given
// up quickly so a stalled server costs a search seconds, and the search goes on by full text.
inline constexpr std::chrono::milliseconds kChunkEmbeddingTimeout{30000};
inline constexpr std::chrono::milliseconds kQueryEmbeddingTimeout{3000};

struct EmbeddingResult {
  Vector embedding;   // empty when the server's reply had no "embedding"
  std::string error;  // set when the request failed or the reply was no JSON object
  bool ok() const { return error.empty(); }
};

// Where chunk and question vectors come from; a seam so tests and benchmarks hand in their own.
class EmbeddingSource {
 public:
  virtual ~EmbeddingSource() = default;
  virtual EmbeddingResult getLocalEmbedding(const std::shared_ptr<base::CancelToken>& cancel, const std::string& text,
                                            std::chrono::milliseconds timeout = kChunkEmbeddingTimeout) = 0;
};

class LocalEmbedder : public EmbeddingSource {
 public:
  LocalEmbedder(base::HttpClient& http, ai::LocalModelServer server) : http_(http), server_(std::move(server)) {}
  EmbeddingResult getLocalEmbedding(const std::shared_ptr<base::CancelToken>& cancel, const std::string& text,
                                    std::chrono::milliseconds timeout = kChunkEmbeddingTimeout) override;

 private:
  base::HttpClient& http_;
  ai::LocalModelServer server_;
};

// The request body, keys in the order the server has always been sent them.
std::string embeddingRequestBody(const std::string& text);

// The UTF-8 text of a JSON array, each number in the shortest form that reads back exactly.
// Fails (nullopt) on a value JSON cannot hold (NaN, infinity).
std::optional<std::string> embeddingToBlob(const Vector& v);
// Any JSON array of numbers; nullopt for anything else.
std::optional<Vector> blobToEmbedding(std::string_view blob);

// 0 when the lengths differ or are 0, or a vector is all zeros.
double cosineSim(std::span<const double> a, std::span<const double> b);

}  // namespace kestrowan::knowledge
