/*
 * Checks the embedding code from stored text to similarity search. The stored form is written and
 * read back, and the same blobs go through the bulk reader to show that the two readers agree.
 * Similarity is checked on small vectors first, then serves as the reference for the scan over
 * many chunks. The query cache and the embedder have tests of their own, the latter against a fake
 * model server whose replies are swapped as the test proceeds.
 */
#include "knowledge/embeddings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "knowledge/query_emb_cache.h"
#include "knowledge/vector_scan.h"
#include "tests/fakes/fake_model_server.h"

namespace kestrowan::knowledge {
namespace {

Vector asVector(const cachedChunk& c) { return Vector(c.embedding.begin(), c.embedding.end()); }

TEST(Embeddings, StoredFormIsShortestAndReadsBackExactly) {
  EXPECT_EQ(*embeddingToBlob({0.25, -1.5, 0.001}), "[0.25,-1.5,0.001]");
  EXPECT_EQ(*embeddingToBlob({}), "[]");
  // In doubles 0.1 + 0.2 is not 0.3 but the next value up, so it needs all 17 digits to read back
  // exactly.
  EXPECT_EQ(*embeddingToBlob({1e-300, 0.1 + 0.2}), "[1e-300,0.30000000000000004]");
  std::mt19937_64 rng(7);
  std::normal_distribution<double> d;
  Vector v(768);
  for (auto& x : v) x = d(rng);
  // The smallest positive double joins the random values, so the exact round trip is also proved
  // at the very edge of the range.
  v.push_back(std::numeric_limits<double>::denorm_min());
  const auto blob = embeddingToBlob(v);
  ASSERT_TRUE(blob);
  EXPECT_EQ(*blobToEmbedding(*blob), v);
  // Reloads read the stored form with their own reader; it must agree with the JSON one.
  std::vector<cachedChunk> chunks(1);
  const std::vector<std::string> blobs{*blob};
  std::unique_ptr<double[]> block;
  decodeVectors(chunks, blobs, block);
  EXPECT_EQ(asVector(chunks[0]), v);
  EXPECT_FALSE(embeddingToBlob({1.0, std::nan("")}));
  EXPECT_FALSE(embeddingToBlob({std::numeric_limits<double>::infinity()}));
}

TEST(Embeddings, ReadingAcceptsAnyNumberArrayAndNothingElse) {
  struct Case {
    const char* blob;
    std::optional<Vector> want;
  };
  const std::vector<Case> cases = {
      {" [ 1 , -2.5e1 ,3E-1 ] ", Vector{1, -25, 0.3}},
      {"[]", Vector{}},
      {"[1,\"2\"]", std::nullopt},
      {"{\"a\":1}", std::nullopt},
      {"[1,2", std::nullopt},
      {"[1,null]", std::nullopt},
      {"", std::nullopt},
      {"[1] x", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(blobToEmbedding(c.blob), c.want) << c.blob;
    std::vector<cachedChunk> chunks(1);
    const std::vector<std::string> blobs{c.blob};
    std::unique_ptr<double[]> block;
    decodeVectors(chunks, blobs, block);
    // The bulk reader reports no failure: a refused blob leaves its chunk with an empty vector,
    // which looks the same as a stored "[]".
    EXPECT_EQ(asVector(chunks[0]), c.want.value_or(Vector{})) << c.blob;
  }
}

TEST(Embeddings, CosineSimilarity) {
  struct Case {
    Vector a, b;
    double want;
  };
  const std::vector<Case> cases = {
      {{1, 0}, {1, 0}, 1.0},  {{1, 0}, {0, 1}, 0.0},   {{1, 2}, {-1, -2}, -1.0},
      {{1, 2}, {1, 2, 3}, 0}, {{}, {}, 0},            {{0, 0}, {1, 1}, 0},
      {{3, 4}, {4, 3}, 24.0 / 25.0},
  };
  // In the last case the dot product is 3*4 + 4*3 = 24 and both lengths are 5, hence 24/25.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(cosineSim(c.a, c.b), c.want);
}

TEST(Embeddings, ParallelScanGivesThePlainCosineBitForBit) {
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> d(-1, 1);
  const size_t n = 20000, dim = 48;
  std::vector<cachedChunk> chunks(n);
  std::vector<std::string> blobs(n);
  for (size_t i = 0; i < n; ++i) {
    Vector v(i % 997 == 0 ? dim + 1 : dim);  // a few of another model's length
    for (auto& x : v) x = d(rng);
    // Zero vectors are mixed in as well. Index 0 meets both conditions and ends up as 48 zeros,
    // because assign also resets the length. Odd lengths and zero vectors alike score 0, so they
    // must stay below the 0.2 threshold in the scan too.
    if (i % 1009 == 0) v.assign(dim, 0);
    blobs[i] = *embeddingToBlob(v);
  }
  std::unique_ptr<double[]> block;
  decodeVectors(chunks, blobs, block, 8);
  Vector q(dim);
  for (auto& x : q) x = d(rng);
  std::vector<std::pair<size_t, double>> plain;
  for (size_t i = 0; i < n; ++i) {
    const double s = cosineSim(q, chunks[i].embedding);
    if (s >= 0.2) plain.emplace_back(i, s);
  }
  // Without enough matches the comparisons below could pass on two nearly empty lists.
  ASSERT_GT(plain.size(), 10u);
  // Indexes, order and scores are compared with exact equality, so a scan that added up the
  // products in another order could fail here through rounding alone.
  EXPECT_EQ(vectorCandidates(chunks, q, 0.2, 8), plain);
  EXPECT_EQ(vectorCandidates(chunks, q, 0.2, 1), plain);
}

TEST(QueryCache, EvictsByAgeOfInsertion) {
  queryEmbCache cache(200);
  // Fills the cache exactly to its limit of 200, so each new key from here on pushes one out.
  for (int i = 0; i < 200; ++i) cache.set("q" + std::to_string(i), {double(i)});
  ASSERT_TRUE(cache.get("q0"));  // reading does not renew
  cache.set("q1", {-1});         // storing again changes the vector, not the age
  cache.set("q200", {200});
  EXPECT_FALSE(cache.get("q0"));
  EXPECT_EQ(*cache.get("q1"), Vector{-1});
  EXPECT_EQ(*cache.get("q200"), Vector{200});
  // q1 is now the oldest entry by first insertion and goes next, although its vector was replaced
  // after q199 came in.
  cache.set("q201", {201});
  EXPECT_FALSE(cache.get("q1"));
  EXPECT_TRUE(cache.get("q2"));
}

TEST(LocalEmbedding, AsksTheModelServerAndTreatsOddRepliesAsNoVector) {
  base::HttpClient http;
  fakes::FakeModelServer models;
  LocalEmbedder embedder(http, ai::LocalModelServer(models.baseUrl()));
  models.embedBigrams(16);
  const auto ok = embedder.getLocalEmbedding(nullptr, "체험학습 신청");
  ASSERT_TRUE(ok.ok()) << ok.error;
  EXPECT_EQ(ok.embedding, fakes::bigramEmbedding("체험학습 신청", 16));
  const auto calls = models.embeddingCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].body.dump(), R"({"keep_alive":"60m","model":"nomic-embed-text","prompt":"체험학습 신청"})");
  EXPECT_EQ(models.peer().requests().back().header("Content-Type"), "application/json");

  // The reply is a JSON object without "embedding", so the call counts as successful with an empty
  // vector despite the 404.
  models.peer().route("POST", "/api/embeddings", [](const fakes::RecordedRequest&) {
    fakes::FakeReply r;
    r.status = 404;
    r.body = R"({"error":"model not found"})";
    return r;
  });
  const auto none = embedder.getLocalEmbedding(nullptr, "x");
  EXPECT_TRUE(none.ok());
  EXPECT_TRUE(none.embedding.empty());

  // Valid JSON of the wrong shape is an error, even though the array itself would read as a
  // vector.
  models.peer().route("POST", "/api/embeddings", [](const fakes::RecordedRequest&) {
    fakes::FakeReply r;
    r.body = "[1,2]";
    return r;
  });
  EXPECT_FALSE(embedder.getLocalEmbedding(nullptr, "x").ok());

  // Stopping the server comes last because the cases above need its replies. The transport's own
  // error text must reach the caller.
  models.stop();
  const auto down = embedder.getLocalEmbedding(nullptr, "x");
  EXPECT_NE(down.error.find("connection refused"), std::string::npos) << down.error;
}

}  // namespace
}  // namespace kestrowan::knowledge
