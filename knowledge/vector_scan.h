#pragma once
// The in-memory vector work of reloads and searches, spread over the processor's cores. The
// results are exactly those of a plain 64-bit cosine taken chunk by chunk.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "knowledge/local_rag.h"

namespace kestrowan::knowledge {

// Threads the scans use: every core the machine reports.
unsigned scanThreads();

// Room the numbers of one stored form may need.
size_t vectorRoom(std::string_view blob);
// One stored form decoded into `at` (room for `room` numbers). kNoRoom: it holds more numbers
// than that (what was written is to be read again elsewhere); kUnreadable: no vector (empty, or
// not a JSON array of finite numbers).
struct DecodedVector {
  enum Outcome { kRead, kNoRoom, kUnreadable };
  Outcome outcome = kUnreadable;
  size_t count = 0;  // numbers read
};
DecodedVector decodeVector(std::string_view blob, double* at, size_t room);
// √Σb², in the order cosineSim takes it.
double vectorNorm(std::span<const double> v);
// Every chunk's norm, each bit for bit vectorNorm's of its embedding (0 without one).
void setNorms(std::span<cachedChunk> chunks);

// Fills each chunk's embedding and norm from its stored blob (empty or unreadable: no vector).
// The numbers go into `block`, sized here once; the embeddings point into it.
void decodeVectors(std::span<cachedChunk> chunks, std::span<const std::string_view> blobs,
                   std::unique_ptr<double[]>& block, unsigned threads = scanThreads());
void decodeVectors(std::span<cachedChunk> chunks, std::span<const std::string> blobs,
                   std::unique_ptr<double[]>& block, unsigned threads = scanThreads());

// The chunks whose cosine with `q` is at least `threshold`, as (position, similarity) in
// snapshot order.
std::vector<std::pair<size_t, double>> vectorCandidates(const std::vector<cachedChunk>& chunks, const Vector& q,
                                                        double threshold, unsigned threads = scanThreads());
std::vector<std::pair<size_t, double>> vectorCandidates(const std::vector<const cachedChunk*>& chunks, const Vector& q,
                                                        double threshold, unsigned threads = scanThreads());

}  // namespace kestrowan::knowledge
