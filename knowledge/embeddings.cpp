/*
 * Turns text into a vector by posting it to the local model server, and converts vectors to and
 * from the JSON array text in which they are stored. The server's reply and a stored blob pass
 * through the same number reader, so both are held to one rule: an array of numbers or nothing.
 * The similarity function then compares two such vectors. Nothing here keeps state between calls.
 */
#include "knowledge/embeddings.h"

#include <charconv>
#include <chrono>
#include <cmath>

#include "base/json.h"

namespace kestrowan::knowledge {
std::string embeddingRequestBody(const std::string& text) {
  base::Json body;
  body["keep_alive"] = "60m";
  body["model"] = kEmbeddingModel;
  body["prompt"] = text;
  return base::dumpJson(body);
}

namespace {

// The reply's vector read as it stands, without writing it out and parsing it again.
std::optional<Vector> numbersOf(const base::Json& j) {
  if (!j.is_array()) return std::nullopt;
  Vector v;
  v.reserve(j.size());
  for (const auto& x : j) {
    // One element that is not a number rejects the whole array, since a shortened vector would no
    // longer line up with the others.
    if (!x.is_number()) return std::nullopt;
    v.push_back(x.get<double>());
  }
  return v;
}

}  // namespace

EmbeddingResult LocalEmbedder::getLocalEmbedding(const std::shared_ptr<base::CancelToken>& cancel,
                                                 const std::string& text, std::chrono::milliseconds timeout) {
  base::HttpRequest req;
  req.method = "POST";
  req.url = server_.url(ai::kPathEmbeddings);
  req.headers = {{"Content-Type", "application/json"}};
  req.body = embeddingRequestBody(text);
  req.timeout = timeout;
  req.cancel = cancel;
  const base::HttpResponse res = http_.send(req);
  EmbeddingResult out;
  if (!res.ok()) {
    out.error = res.error;
    return out;
  }
  const auto reply = base::parseJson(res.body);
  if (!reply || !reply->is_object()) {
    out.error = "embedding reply is not a JSON object";
    return out;
  }
  // The status is not looked at: an error reply simply has no vector.
  if (auto v = reply->find("embedding"); v != reply->end()) {
    // An "embedding" that is not an array of numbers leaves the vector empty without an error,
    // just like a missing one.
    if (auto vec = numbersOf(*v)) out.embedding = std::move(*vec);
  }
  return out;
}

std::optional<std::string> embeddingToBlob(const Vector& v) {
  std::string out = "[";
  out.reserve(v.size() * 20 + 2);
  // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308, so
  // to_chars cannot run out of room.
  char buf[32];
  for (size_t i = 0; i < v.size(); ++i) {
    if (!std::isfinite(v[i])) return std::nullopt;
    if (i) out += ',';
    const auto res = std::to_chars(buf, buf + sizeof buf, v[i]);
    out.append(buf, res.ptr);
  }
  out += ']';
  return out;
}

std::optional<Vector> blobToEmbedding(std::string_view blob) {
  const auto j = base::parseJson(blob);
  if (!j) return std::nullopt;
  return numbersOf(*j);
}

double cosineSim(std::span<const double> a, std::span<const double> b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double dot = 0, na = 0, nb = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    dot += a[i] * b[i];
    na += a[i] * a[i];
    nb += b[i] * b[i];
  }
  // An all-zero vector has no direction, and dividing by its length would give NaN.
  if (na == 0 || nb == 0) return 0;
  return dot / (std::sqrt(na) * std::sqrt(nb));
}

}  // namespace kestrowan::knowledge
