#include "knowledge/vector_scan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <thread>

namespace kestrowan::knowledge {
namespace {

// Below this many chunks a second thread costs more than it saves.
constexpr size_t kChunksPerThread = 4096;

// Runs fn(begin, end) over `n` items split into at most `threads` contiguous ranges.
template <typename Fn>
void forRanges(size_t n, unsigned threads, Fn&& fn) {
  const size_t parts = std::max<size_t>(1, std::min<size_t>(threads, n / kChunksPerThread));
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

// The stored form as this program writes it, read without a JSON parser; nullopt sends the blob
// to the full parser.
std::optional<Vector> parseNumberArray(std::string_view s) {
  size_t i = 0;
  auto skip = [&] {
    while (i < s.size() && isJsonSpace(s[i])) ++i;
  };
  skip();
  if (i >= s.size() || s[i] != '[') return std::nullopt;
  ++i;
  Vector v;
  skip();
  if (i < s.size() && s[i] == ']') return ++i, skip(), i == s.size() ? std::optional<Vector>(v) : std::nullopt;
  while (true) {
    skip();
    if (i >= s.size() || !(s[i] == '-' || (s[i] >= '0' && s[i] <= '9'))) return std::nullopt;
    double d = 0;
    const auto res = std::from_chars(s.data() + i, s.data() + s.size(), d);
    if (res.ec != std::errc() || !std::isfinite(d)) return std::nullopt;
    v.push_back(d);
    i = res.ptr - s.data();
    skip();
    if (i >= s.size()) return std::nullopt;
    if (s[i] == ',') {
      ++i;
      continue;
    }
    if (s[i] != ']') return std::nullopt;
    ++i;
    skip();
    return i == s.size() ? std::optional<Vector>(std::move(v)) : std::nullopt;
  }
}

double normOf(const Vector& v) {
  double nb = 0;
  for (const double x : v) nb += x * x;
  return std::sqrt(nb);
}

}  // namespace

unsigned scanThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

void decodeVectors(std::span<cachedChunk> chunks, std::span<const std::string> blobs, unsigned threads) {
  forRanges(chunks.size(), threads, [&](size_t b, size_t e, size_t) {
    for (size_t i = b; i < e; ++i) {
      if (blobs[i].empty()) continue;
      auto v = parseNumberArray(blobs[i]);
      if (!v) v = blobToEmbedding(blobs[i]);
      if (!v) continue;
      chunks[i].embedding = std::move(*v);
      chunks[i].norm = normOf(chunks[i].embedding);
    }
  });
}

std::vector<std::pair<size_t, double>> vectorCandidates(const std::vector<cachedChunk>& chunks, const Vector& q,
                                                        double threshold, unsigned threads) {
  const size_t n = chunks.size();
  const double qn = normOf(q);
  const size_t dim = q.size();
  std::vector<std::vector<std::pair<size_t, double>>> parts(rangeCount(n, threads));
  if (dim == 0 || qn == 0) return {};
  forRanges(n, threads, [&](size_t b, size_t e, size_t p) {
    auto& out = parts[p];
    const double* qd = q.data();
    for (size_t i = b; i < e; ++i) {
      const cachedChunk& c = chunks[i];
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

}  // namespace kestrowan::knowledge
