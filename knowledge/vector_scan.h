#pragma once
// The in-memory vector work of reloads and searches, spread over the processor's cores. The
// results are exactly those of a plain 64-bit cosine taken chunk by chunk.
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "knowledge/local_rag.h"

namespace kestrowan::knowledge {

// Threads the scans use: every core the machine reports.
unsigned scanThreads();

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
