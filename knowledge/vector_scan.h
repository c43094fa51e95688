#pragma once
// The in-memory vector work of reloads and searches, spread over the processor's cores. The
// results are exactly those of a plain 64-bit cosine taken chunk by chunk.
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "knowledge/local_rag.h"

namespace kestrowan::knowledge {

// Threads the scans use: every core the machine reports.
unsigned scanThreads();

// Fills each chunk's embedding and norm from its stored blob (empty or unreadable: no vector).
void decodeVectors(std::span<cachedChunk> chunks, std::span<const std::string> blobs, unsigned threads = scanThreads());

// The chunks whose cosine with `q` is at least `threshold`, as (position, similarity) in
// snapshot order.
std::vector<std::pair<size_t, double>> vectorCandidates(const std::vector<cachedChunk>& chunks, const Vector& q,
                                                        double threshold, unsigned threads = scanThreads());

}  // namespace kestrowan::knowledge
