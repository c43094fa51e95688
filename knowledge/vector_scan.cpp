#include "knowledge/vector_scan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <thread>

namespace kestrowan::knowledge {
namespace {

// Below this many chunks a second thread costs more than it saves.
constexpr size_t kChunksPerThread = 4096;
// Decoding a stored vector costs far more than comparing one.
constexpr size_t kDecodesPerThread = 256;

// Runs fn(begin, end) over `n` items split into at most `threads` contiguous ranges of at least
// `least` items.
template <typename Fn>
void forRanges(size_t n, unsigned threads, Fn&& fn, size_t least = kChunksPerThread) {
  const size_t parts = std::max<size_t>(1, std::min<size_t>(threads, n / least));
  if (parts == 1) {
    fn(size_t{0}, n, size_t{0});
    return;
  }
  std::vector<std::thread> pool;
  const size_t step = (n + parts - 1) / parts;
  for (size_t p = 1; p < parts; ++p) {
    const size_t b = p * step, e = std::min(n, b + step);
    pool.emplace_back([&fn, b, e, p] { fn(b, e, p); });
  }
  fn(size_t{0}, std::min(n, step), size_t{0});
  for (auto& t : pool) t.join();
}

size_t rangeCount(size_t n, unsigned threads) {
  return std::max<size_t>(1, std::min<size_t>(threads, n / kChunksPerThread));
}

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The stored form as this program writes it, read without a JSON parser into `out` (room for
// `room` numbers); nullopt sends the blob to the full parser.
std::optional<DecodedVector> parseNumberArray(std::string_view s, double* out, size_t room) {
  size_t i = 0, n = 0;
  auto skip = [&] {
    while (i < s.size() && isJsonSpace(s[i])) ++i;
  };
  auto ended = [&]() -> std::optional<DecodedVector> {
    ++i;
    skip();
    if (i != s.size()) return std::nullopt;
    return DecodedVector{DecodedVector::kRead, n};
  };
  skip();
  if (i >= s.size() || s[i] != '[') return std::nullopt;
  ++i;
  skip();
  if (i < s.size() && s[i] == ']') return ended();
  while (true) {
    skip();
    if (i >= s.size() || !(s[i] == '-' || (s[i] >= '0' && s[i] <= '9'))) return std::nullopt;
    if (n == room) return DecodedVector{DecodedVector::kNoRoom, n};
    double d = 0;
    const auto res = std::from_chars(s.data() + i, s.data() + s.size(), d);
    if (res.ec != std::errc() || !std::isfinite(d)) return std::nullopt;
    out[n++] = d;
    i = res.ptr - s.data();
    skip();
    if (i >= s.size()) return std::nullopt;
    if (s[i] == ',') {
      ++i;
      continue;
    }
    if (s[i] != ']') return std::nullopt;
    return ended();
  }
}

// Room a blob's numbers may need: one more than its commas (a number array has no other).
size_t roomFor(std::string_view blob) {
  return blob.empty() ? 0 : static_cast<size_t>(std::count(blob.begin(), blob.end(), ',')) + 1;
}

double normOf(std::span<const double> v) {
  double nb = 0;
  for (const double x : v) nb += x * x;
  return std::sqrt(nb);
}

}  // namespace

size_t vectorRoom(std::string_view blob) { return roomFor(blob); }

DecodedVector decodeVector(std::string_view blob, double* at, size_t room) {
  if (blob.empty()) return {DecodedVector::kUnreadable, 0};
  if (const std::optional<DecodedVector> read = parseNumberArray(blob, at, room)) return *read;
  const auto v = blobToEmbedding(blob);
  if (!v) return {DecodedVector::kUnreadable, 0};
  if (v->size() > room) return {DecodedVector::kNoRoom, 0};
  std::copy(v->begin(), v->end(), at);
  return {DecodedVector::kRead, v->size()};
}

double vectorNorm(std::span<const double> v) { return normOf(v); }

void setNorms(std::span<cachedChunk> chunks) {
  // Each sum waits on its own last addition; four of them side by side keep the adder busy while
  // every one still adds in cosineSim's order.
  size_t i = 0;
  for (; i + 4 <= chunks.size(); i += 4) {
    const size_t dim = chunks[i].embedding.size();
    if (chunks[i + 1].embedding.size() != dim || chunks[i + 2].embedding.size() != dim ||
        chunks[i + 3].embedding.size() != dim) {
      for (size_t j = i; j < i + 4; ++j) chunks[j].norm = normOf(chunks[j].embedding);
      continue;
    }
    const double *a = chunks[i].embedding.data(), *b = chunks[i + 1].embedding.data(),
                 *c = chunks[i + 2].embedding.data(), *d = chunks[i + 3].embedding.data();
    double sa = 0, sb = 0, sc = 0, sd = 0;
    for (size_t k = 0; k < dim; ++k) {
      sa += a[k] * a[k];
      sb += b[k] * b[k];
      sc += c[k] * c[k];
      sd += d[k] * d[k];
    }
    chunks[i].norm = std::sqrt(sa);
    chunks[i + 1].norm = std::sqrt(sb);
    chunks[i + 2].norm = std::sqrt(sc);
    chunks[i + 3].norm = std::sqrt(sd);
  }
  for (; i < chunks.size(); ++i) chunks[i].norm = normOf(chunks[i].embedding);
}

unsigned scanThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

void decodeVectors(std::span<cachedChunk> chunks, std::span<const std::string> blobs,
                   std::unique_ptr<double[]>& block, unsigned threads) {
  const std::vector<std::string_view> views(blobs.begin(), blobs.end());
  decodeVectors(chunks, views, block, threads);
}

void decodeVectors(std::span<cachedChunk> chunks, std::span<const std::string_view> blobs,
                   std::unique_ptr<double[]>& block, unsigned threads) {
  const size_t n = chunks.size();
  std::vector<size_t> offset(n + 1, 0);
  forRanges(
      n, threads, [&](size_t b, size_t e, size_t) {
        for (size_t i = b; i < e; ++i) offset[i + 1] = roomFor(blobs[i]);
      },
      kDecodesPerThread);
  for (size_t i = 0; i < n; ++i) offset[i + 1] += offset[i];
  // Left unfilled: the decoding threads touch its pages first, each its own part.
  block = std::make_unique_for_overwrite<double[]>(offset[n]);
  forRanges(
      n, threads, [&](size_t b, size_t e, size_t) {
    for (size_t i = b; i < e; ++i) {
      if (blobs[i].empty()) continue;
      double* at = block.get() + offset[i];
      const DecodedVector read = decodeVector(blobs[i], at, offset[i + 1] - offset[i]);
      if (read.outcome != DecodedVector::kRead) continue;
      chunks[i].embedding = std::span<const double>(at, read.count);
    }
    setNorms(chunks.subspan(b, e - b));
      },
      kDecodesPerThread);
}

namespace {

const cachedChunk& chunkAt(const std::vector<cachedChunk>& chunks, size_t i) { return chunks[i]; }
const cachedChunk& chunkAt(const std::vector<const cachedChunk*>& chunks, size_t i) { return *chunks[i]; }

template <typename Chunks>
std::vector<std::pair<size_t, double>> candidatesOf(const Chunks& chunks, const Vector& q, double threshold,
                                                    unsigned threads) {
  const size_t n = chunks.size();
  const double qn = normOf(q);
  const size_t dim = q.size();
  std::vector<std::vector<std::pair<size_t, double>>> parts(rangeCount(n, threads));
  if (dim == 0 || qn == 0) return {};
  forRanges(n, threads, [&](size_t b, size_t e, size_t p) {
    auto& out = parts[p];
    const double* qd = q.data();
    for (size_t i = b; i < e; ++i) {
      const cachedChunk& c = chunkAt(chunks, i);
      if (c.embedding.size() != dim || c.norm == 0) continue;
      const double* cd = c.embedding.data();
      double dot = 0;
      for (size_t k = 0; k < dim; ++k) dot += qd[k] * cd[k];
      // The same operations in the same order as cosineSim, so the value is bit for bit its own.
      const double sim = dot / (qn * c.norm);
      if (sim >= threshold) out.emplace_back(i, sim);
    }
  });
  std::vector<std::pair<size_t, double>> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

}  // namespace

std::vector<std::pair<size_t, double>> vectorCandidates(const std::vector<cachedChunk>& chunks, const Vector& q,
                                                        double threshold, unsigned threads) {
  return candidatesOf(chunks, q, threshold, threads);
}

std::vector<std::pair<size_t, double>> vectorCandidates(const std::vector<const cachedChunk*>& chunks, const Vector& q,
                                                        double threshold, unsigned threads) {
  return candidatesOf(chunks, q, threshold, threads);
}

}  // namespace kestrowan::knowledge
