// Figures of the retrieval engine at full size, each beside a floor measured in the same run
// (the least program doing the same work) and their ratio:
//
//   build/knowledge/bench/knowledge_bench [chunks=100000] [dimension=768]
//
// It builds a temporary knowledge_rag.db of `chunks` chunks of about 350 Korean characters with
// seeded vectors (about 1.7 GB for the defaults), loads it with the real warm-up, and times the
// vector stage on all cores and on one, the full-text query per question with its match count,
// the whole search, the reload, the indexing of a 200-page document against an instant fake
// model server, and the recall of the rule questions with full text alone and hybrid; then a
// question of 3,000 words with a status read beside it, and the program's resident size after
// loading 10k, 50k and 100k chunks (each in a process of its own) beside the raw size of what
// the cache holds.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "base/process_runner.h"
#include "bench/rounds.h"
#include "knowledge/compound_match.h"
#include "knowledge/prefix_counts.h"
#include "knowledge/bench/plain_index_floor.h"
#include "base/utf8_text.h"
#include "core/store.h"
#include "knowledge/knowledge_services.h"
#include "knowledge/large_block.h"
#include "knowledge/rag_db.h"
#include "knowledge/recall_fixture.h"
#include "knowledge/vector_scan.h"
#include "tests/fakes/fake_model_server.h"

using namespace kestrowan;
using namespace kestrowan::knowledge;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double p50(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

template <typename Fn>
double medianMs(int runs, Fn&& fn) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    fn();
    t.push_back(msSince(t0));
  }
  return p50(t);
}

void row(const std::string& what, double value, double floor, const char* unit = "ms") {
  std::printf("  %-44s %10.2f %s   floor %10.2f %s   ratio %6.2f\n", what.c_str(), value, unit, floor, unit,
              floor > 0 ? value / floor : 0.0);
}

// Seeded vectors for texts, and nothing asked of any server.
class SeededEmbedder : public EmbeddingSource {
 public:
  explicit SeededEmbedder(size_t dim) : dim_(dim) {}
  EmbeddingResult getLocalEmbedding(const std::shared_ptr<base::CancelToken>&, const std::string& text,
                                    std::chrono::milliseconds = kChunkEmbeddingTimeout) override {
    std::mt19937_64 rng(std::hash<std::string>{}(text));
    std::normal_distribution<double> d;
    EmbeddingResult r;
    r.embedding.resize(dim_);
    for (auto& x : r.embedding) x = d(rng);
    return r;
  }

 private:
  size_t dim_;
};

// In-process bigram vectors, as the fake model server gives them.
class BigramEmbedder : public EmbeddingSource {
 public:
  explicit BigramEmbedder(size_t dim) : dim_(dim) {}
  EmbeddingResult getLocalEmbedding(const std::shared_ptr<base::CancelToken>&, const std::string& text,
                                    std::chrono::milliseconds = kChunkEmbeddingTimeout) override {
    return {fakes::bigramEmbedding(text, dim_), ""};
  }

 private:
  size_t dim_;
};

class NoEmbedder : public EmbeddingSource {
 public:
  EmbeddingResult getLocalEmbedding(const std::shared_ptr<base::CancelToken>&, const std::string&,
                                    std::chrono::milliseconds = kChunkEmbeddingTimeout) override {
    return {{}, "dial tcp: connect: connection refused"};
  }
};

// Counts the time spent waiting for the model server.
class TimedEmbedder : public EmbeddingSource {
 public:
  explicit TimedEmbedder(EmbeddingSource& inner) : inner_(inner) {}
  EmbeddingResult getLocalEmbedding(const std::shared_ptr<base::CancelToken>& c, const std::string& text,
                                    std::chrono::milliseconds timeout = kChunkEmbeddingTimeout) override {
    const auto t0 = Clock::now();
    auto r = inner_.getLocalEmbedding(c, text, timeout);
    waited_ms += msSince(t0);
    return r;
  }
  double waited_ms = 0;

 private:
  EmbeddingSource& inner_;
};

const std::vector<std::string> kCommon = {
    "학교",   "학생",   "교사",   "수업",   "운영",   "계획",   "관리",   "지원",   "안내",   "평가",   "교육과정",
    "담임",   "학년",   "학부모", "생활",   "지도",   "규정",   "기준",   "시행",   "제출",   "확인",   "처리",
    "업무",   "문서",   "결재",   "기간",   "방법",   "절차",   "대상",   "내용",   "사항",   "협의",   "보고",
    "운영위원회", "교무실", "행정실", "예산", "시설", "안전", "교육청"};
// Words that stand in few chunks: the selective questions ask for them.
const std::vector<std::string> kRare = {"체험학습신청서", "초과근무수당", "학교폭력전담기구", "방과후강사",
                                        "교복구입비",     "정보보호점검", "병가진단서",       "출장여비"};

std::string makeChunkText(std::mt19937_64& rng, size_t i) {
  std::string out;
  std::uniform_int_distribution<size_t> pick(0, kCommon.size() - 1);
  size_t runes = 0;
  while (runes < 350) {
    const std::string& w = kCommon[pick(rng)];
    out += w;
    out += ' ';
    runes += base::runeCount(w) + 1;
  }
  if (i % 100 == 0) out += kRare[(i / 100) % kRare.size()] + "는 규정에 따른다.";
  return out;
}

void buildIndex(const std::filesystem::path& file, size_t n, size_t dim) {
  auto store = core::Store::open(file);
  store->with([&](core::Connection& c) {
    core::applyConnectionPragmas(c);
    migrateLocalRAG(c);
    core::Transaction tx(c);
    auto ch = c.prepare(
        "INSERT INTO rag_chunks (id, doc_id, doc_title, source_type, chunk_index, chunk_text, display_text, "
        "heading_context, doc_hash) VALUES (?, ?, ?, 'pdf', ?, ?, ?, ?, '00000000')");
    auto fts = c.prepare("INSERT INTO rag_fts (chunk_id, chunk_text, display_text, doc_title) VALUES (?, ?, ?, ?)");
    auto emb = c.prepare("INSERT INTO rag_embeddings (chunk_id, embedding) VALUES (?, ?)");
    std::mt19937_64 rng(42);
    std::normal_distribution<double> d;
    Vector v(dim);
    for (size_t i = 0; i < n; ++i) {
      const std::string doc = "doc" + std::to_string(i / 40);
      const std::string id = doc + "_" + std::to_string(i % 40);
      const std::string title = "문서 " + std::to_string(i / 40);
      const std::string body = makeChunkText(rng, i);
      const std::string text = "[" + title + "]\n" + body;
      ch.bindAll(id, doc, title, static_cast<int64_t>(i % 40), text, body, title);
      ch.run();
      ch.reset();
      fts.bindAll(id, text, body, title);
      fts.run();
      fts.reset();
      for (auto& x : v) x = d(rng);
      emb.bind(1, id).bindBlob(2, *embeddingToBlob(v));
      emb.run();
      emb.reset();
    }
    tx.commit();
  });
}

size_t residentBytes() {
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  size_t total = 0, resident = 0;
  if (f) {
    if (std::fscanf(f, "%zu %zu", &total, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

// One thread per core started once, each scanning its share of a contiguous block of vectors
// when asked: the vector stage without thread starts.
class StandingScan {
 public:
  StandingScan(const std::vector<double>& block, size_t dim, size_t n) : block_(block), dim_(dim), n_(n) {
    const unsigned t = scanThreads();
    best_.resize(t);
    for (unsigned p = 0; p < t; ++p) threads_.emplace_back([this, p, t](std::stop_token stop) { work(stop, p, t); });
  }
  ~StandingScan() {
    for (auto& th : threads_) th.request_stop();
    cv_.notify_all();
  }
  double run(const Vector& q) {
    std::unique_lock lock(mu_);
    q_ = &q;
    left_ = threads_.size();
    ++round_;
    cv_.notify_all();
    done_.wait(lock, [this] { return left_ == 0; });
    return *std::max_element(best_.begin(), best_.end());
  }

 private:
  void work(std::stop_token stop, unsigned p, unsigned t) {
    uint64_t seen = 0;
    while (true) {
      const Vector* q = nullptr;
      {
        std::unique_lock lock(mu_);
        if (!cv_.wait(lock, stop, [&] { return round_ != seen; })) return;
        seen = round_;
        q = q_;
      }
      const size_t per = (n_ + t - 1) / t, b = p * per, e = std::min(n_, b + per);
      double m = 0;
      for (size_t i = b; i < e; ++i) {
        const double* v = block_.data() + i * dim_;
        double dot = 0;
        for (size_t k = 0; k < dim_; ++k) dot += (*q)[k] * v[k];
        m = std::max(m, dot);
      }
      std::lock_guard lock(mu_);
      best_[p] = m;
      if (--left_ == 0) done_.notify_one();
    }
  }

  const std::vector<double>& block_;
  const size_t dim_, n_;
  std::mutex mu_;
  std::condition_variable_any cv_;
  std::condition_variable_any done_;
  const Vector* q_ = nullptr;
  uint64_t round_ = 0;
  size_t left_ = 0;
  std::vector<double> best_;
  std::vector<std::jthread> threads_;  // last: stopped and joined first
};

// The resident high-water mark (VmHWM) in bytes.
size_t peakResidentBytes() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  size_t kb = 0;
  if (f) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      if (std::sscanf(line, "VmHWM: %zu kB", &kb) == 1) break;
    }
    std::fclose(f);
  }
  return kb * 1024;
}

// What the cache must hold at the least: every vector's doubles and every text's bytes.
size_t rawCacheBytes(const ChunkSnapshot& snap) {
  size_t bytes = 0;
  for (const cachedChunk* c : snap.chunks) {
    bytes += c->embedding.size() * sizeof(double) + c->id.size() + c->docID.size() + c->docTitle.size() +
             c->sourceType.size() + c->chunkText.size() + c->displayText.size() + c->headingContext.size();
  }
  return bytes;
}

// The child's part of the resident-size figures: loads the index under `appdata` as the
// program does at start and prints "<resident before> <resident after> <raw>" in bytes.
int reportResident(const char* appdata) {
  ::setenv("APPDATA", appdata, 1);
  base::HttpClient http;
  class Stopped : public EmbeddingSource {
   public:
    EmbeddingResult getLocalEmbedding(const std::shared_ptr<base::CancelToken>&, const std::string&,
                                      std::chrono::milliseconds = kChunkEmbeddingTimeout) override {
      return {{}, "connection refused"};
    }
  } stopped;
  const size_t before = residentBytes();
  KnowledgeServices s(KnowledgeDeps{http, {}, nullptr, &stopped});
  if (s.initLocalRAG()) return 1;
  s.slot().rag()->waitForReloads();
  const size_t after = residentBytes();
  std::printf("%zu %zu %zu\n", before, after, rawCacheBytes(*s.slot().rag()->snapshot()));
  return 0;
}

// Runs this program again to load the index under `appdata`, so no other figure's memory counts.
bool residentOfFreshLoad(const std::filesystem::path& appdata, size_t& before, size_t& after, size_t& raw) {
  base::ProcessOptions options;
  options.argv = {std::filesystem::read_symlink("/proc/self/exe").string(), "--resident", appdata.string()};
  const base::ProcessResult child = base::runProcess(options);
  return child.success() && std::sscanf(child.out.c_str(), "%zu %zu %zu", &before, &after, &raw) == 3;
}

struct Recall {
  int found = 0, asked = 0;
};

std::map<std::string, Recall> measureRecall(EmbeddingSource& embedder, const std::filesystem::path& dir) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  ::setenv("APPDATA", dir.c_str(), 1);
  base::HttpClient http;
  BigramEmbedder indexer_vectors(768);
  std::map<std::string, Recall> out;
  {
    KnowledgeServices s(KnowledgeDeps{http, {}, nullptr, &indexer_vectors});
    s.initLocalRAG();
    for (const auto& doc : recall::ruleDocs()) s.index.IndexDocument(doc.id, doc.title, "pdf", doc.text);
    s.slot().rag()->waitForReloads();
  }
  KnowledgeServices s(KnowledgeDeps{http, {}, nullptr, &embedder});
  s.initLocalRAG();
  for (const auto& q : recall::questions()) {
    bool hit = false;
    for (const auto& h : s.search.SearchKnowledge(q.text, 5)) hit |= h.DocID == q.doc;
    out[q.kind].found += hit;
    out[q.kind].asked += 1;
  }
  return out;
}

// A template name with every filled value: 3,000 words, most of them common in the corpus.
std::string longQuestion() {
  std::string question;
  for (size_t i = 0; i < 3000; ++i) question += kCommon[i % kCommon.size()] + (i % 5 ? "" : std::to_string(i)) + " ";
  return question;
}

// The median time of the one full-text query a search settles on for `question`, run alone on
// `reader` (a read-only connection, as a search's).
double boundedQueryAlone(core::Store& reader, const std::string& question, int runs) {
  const std::string bounded = reader.with([&](core::Connection& c) {
    return boundedFtsQuery(question, [&](const std::string& text) { return prefixMatches(c, text); });
  });
  return medianMs(runs, [&] {
    reader.with([&](core::Connection& c) {
      auto st = c.prepare("SELECT chunk_id, rank FROM rag_fts WHERE rag_fts MATCH ? ORDER BY rank LIMIT 100");
      st.bindAll(bounded);
      while (st.step()) {
      }
    });
  });
}

// For bench/search_at_scale.mjs: that floor on `file`, in ms.
int reportBoundedQuery(const char* file, int runs) {
  auto reader = core::Store::open(file);
  reader->with([](core::Connection& c) {
    c.execScript("PRAGMA query_only = ON;");
  });
  std::printf("%.3f\n", boundedQueryAlone(*reader, longQuestion(), runs));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--resident") return reportResident(argv[2]);
  // The long question of the figures below, and the floor of its search, for the bridge's benchmark.
  if (argc == 2 && std::string(argv[1]) == "--long-question") {
    std::fputs(longQuestion().c_str(), stdout);
    return 0;
  }
  if (argc == 4 && std::string(argv[1]) == "--bounded-query") return reportBoundedQuery(argv[2], std::stoi(argv[3]));
  // An index of n chunks for the start-up benchmark (bench/roster_at_start.mjs).
  if (argc == 5 && std::string(argv[1]) == "--build-index") {
    buildIndex(argv[2], std::stoul(argv[3]), std::stoul(argv[4]));
    return 0;
  }
  const size_t n = argc > 1 ? std::stoul(argv[1]) : 100000;
  const size_t dim = argc > 2 ? std::stoul(argv[2]) : 768;
  char pattern[] = "/tmp/kestrowan-rag-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::filesystem::path root = pattern;
  // Gigabytes at full size: gone on every way out, a failed step's early return included.
  struct RemovedAtEnd {
    std::filesystem::path dir;
    ~RemovedAtEnd() {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
      if (ec) std::fprintf(stderr, "could not remove %s: %s\n", dir.c_str(), ec.message().c_str());
    }
  } const remove_root{root};
  std::printf("cores: %u   chunks: %zu   dimension: %zu\n", scanThreads(), n, dim);

  // Recall first, on a small database of its own.
  {
    NoEmbedder stopped;
    BigramEmbedder bigrams(768);
    const auto text_only = measureRecall(stopped, root / "recall-text");
    const auto hybrid = measureRecall(bigrams, root / "recall-hybrid");
    std::printf("recall in the top 5 (full text alone / hybrid with bigram vectors):\n");
    for (const auto& [kind, r] : text_only) {
      std::printf("  %-10s %d/%d   %d/%d\n", kind.c_str(), r.found, r.asked, hybrid.at(kind).found, hybrid.at(kind).asked);
    }
  }

  // Indexing a 200-page document against an instant fake model server over HTTP.
  {
    const auto dir = root / "indexing";
    std::filesystem::create_directories(dir);
    ::setenv("APPDATA", dir.c_str(), 1);
    fakes::FakeModelServer models;
    models.embedBigrams(768);
    base::HttpClient http;
    LocalEmbedder real(http, ai::LocalModelServer(models.baseUrl()));
    TimedEmbedder timed(real);
    KnowledgeServices s(KnowledgeDeps{http, {}, nullptr, &timed});
    s.initLocalRAG();
    std::mt19937_64 rng(5);
    std::string doc;
    for (int page = 0; page < 200; ++page) {
      doc += "## " + std::to_string(page + 1) + "쪽\n";
      for (int line = 0; line < 12; ++line) doc += makeChunkText(rng, 1).substr(0, 360) + "\n";
    }
    const auto t0 = Clock::now();
    s.index.IndexDocument("big", "200쪽 문서", "pdf", doc);
    const double total = msSince(t0);
    s.slot().rag()->waitForReloads();
    // Floor: the least program doing the same - the same chunking, the same requests on one
    // kept-alive plain connection, the same rows written to a plain file.
    const int port = std::stoi(models.baseUrl().substr(models.baseUrl().rfind(':') + 1));
    const auto floor = knowledge::bench::plainIndexFloor(port, "200쪽 문서", doc, dir / "floor.db");
    std::printf("indexing a 200-page document (%zu chunks, %zu bytes; aim under 2000 ms):\n", floor.chunks, doc.size());
    row("IndexDocument", total, floor.ms);
    std::printf("  share spent waiting for the model server: %.0f%%\n", 100.0 * timed.waited_ms / total);
  }

  const auto dir = root / "large";
  std::filesystem::create_directories(dir / "kestrowan");
  ::setenv("APPDATA", dir.c_str(), 1);
  const auto file = dir / "kestrowan" / kRAGFileName;
  auto t0 = Clock::now();
  buildIndex(file, n, dim);
  std::printf("built the index in %.1f s (%.0f MB on disk)\n", msSince(t0) / 1000,
              std::filesystem::file_size(file) / 1e6);

  base::HttpClient http;
  SeededEmbedder seeded(dim);
  NoEmbedder stopped;
  KnowledgeServices s(KnowledgeDeps{http, {}, nullptr, &stopped});
  t0 = Clock::now();
  double cpu0 = kestrowan::bench::processCpuMs();
  if (auto err = s.initLocalRAG()) {
    std::fprintf(stderr, "%s\n", err->c_str());
    return 1;
  }
  const double start_ms = msSince(t0);
  LocalRAG& rag = *s.slot().rag();
  // The file was written as an older build writes it, texts alone: its first load reads every
  // vector from its text, then writes the side rows once.
  rag.awaitLoads();
  const double loaded_ms = msSince(t0), loaded_cpu = kestrowan::bench::processCpuMs() - cpu0;
  cpu0 = kestrowan::bench::processCpuMs();
  const auto c0 = Clock::now();
  rag.waitForReloads();
  const double convert_ms = msSince(c0), convert_cpu = kestrowan::bench::processCpuMs() - cpu0;
  const auto snap = rag.snapshot();

  std::printf("figures: median [min max] of rounds taken in turn with their floor\n");
  std::printf("first load of a file without side rows: %.0f ms wall, %.0f ms CPU; then %zu side rows written in "
              "%.0f ms wall, %.0f ms CPU (once)\n",
              loaded_ms, loaded_cpu, rag.vectorsConverted(), convert_ms, convert_cpu);
  std::printf("  initLocalRAG with that file: %.0f ms (its load, in the background)\n", start_ms);
  std::printf("reload of %zu chunks, 5 rounds (aim: wall and CPU within 1.5x of the floor):\n", snap->chunks.size());
  // Floor: stepping through the rows and columns the load reads on one connection, nothing decoded.
  const auto openFloorReader = [&] {
    auto reader = core::Store::open(file);
    reader->with([](core::Connection& c) {
      c.execScript("PRAGMA query_only = ON;");
      core::mapForReading(c);
    });
    return reader;
  };
  auto floor_reader = openFloorReader();
  volatile size_t read_bytes = 0;
  // `keep`: each row's columns also copied into memory made for the round, as the cache must hold
  // them (a second floor: what holding the rows costs beside reading them).
  // `fresh`: on a connection opened for the round, which maps the file anew as each of the load's
  // further connections does (one kept would hold the file's pages in the resident size).
  const auto stepRows = [&](bool keep, bool fresh = false) {
    if (fresh) floor_reader = openFloorReader();
    floor_reader->with([&](core::Connection& c) {
      auto st = c.prepare(
          "SELECT c.id, c.doc_id, c.doc_title, c.source_type, c.chunk_index, c.chunk_text, c.display_text, "
          "c.heading_context, v.vec, CASE WHEN v.vec IS NULL OR typeof(v.vec) != 'blob' OR length(v.vec) % 8 != 0 "
          "THEN e.embedding END FROM rag_chunks c LEFT JOIN rag_embeddings e ON e.chunk_id = c.id "
          "LEFT JOIN rag_vectors v ON v.chunk_id = e.chunk_id");
      LargeBlock held(keep ? static_cast<size_t>(read_bytes) : 0);
      std::byte* at = held.data();
      size_t bytes = 0;
      const auto take = [&](std::string_view v) {
        if (keep && bytes + v.size() <= held.size()) std::memcpy(at + bytes, v.data(), v.size());
        bytes += v.size();
      };
      while (st.step()) {
        for (int k : {0, 1, 2, 3, 5, 6, 7}) take(st.textView(k));
        take(st.blobView(8));
        take(st.blobView(9));
      }
      read_bytes = bytes;
    });
  };
  stepRows(false);
  const auto reloads = kestrowan::bench::alternate(5, [&] { rag.warmUpRAGCache(); }, [&] { stepRows(false); });
  kestrowan::bench::printPaired("warmUpRAGCache", reloads, true);
  std::printf("  the same beside a floor that also keeps the rows in memory made for each round:\n");
  kestrowan::bench::printPaired("warmUpRAGCache", kestrowan::bench::alternate(5, [&] { rag.warmUpRAGCache(); }, [&] {
    stepRows(true);
  }), true);
  std::printf("  and beside one that keeps them, read on a connection opened for the round:\n");
  kestrowan::bench::printPaired("warmUpRAGCache", kestrowan::bench::alternate(5, [&] { rag.warmUpRAGCache(); }, [&] {
    stepRows(true, true);
  }), true);

  // Question vectors cached, as a repeated question finds them.
  const std::vector<std::string> selective = {"체험학습신청서", "초과근무수당 지급", "학교폭력전담기구", "방과후강사",
                                              "교복구입비"};
  const std::vector<std::string> broad = {"학교"};
  std::vector<Vector> qvs;
  for (const auto& q : selective) {
    qvs.push_back(seeded.getLocalEmbedding(nullptr, q).embedding);
    rag.embCache().set(queryCacheKey(q), qvs.back());
  }
  rag.embCache().set(queryCacheKey(broad[0]), seeded.getLocalEmbedding(nullptr, broad[0]).embedding);
  const auto& latest = *rag.snapshot();

  // Floor of the vector stage: one contiguous block of the same vectors, one plain loop.
  std::vector<double> block;
  block.reserve(latest.chunks.size() * dim);
  for (const cachedChunk* c : latest.chunks) block.insert(block.end(), c->embedding.begin(), c->embedding.end());
  std::printf("vector stage, 15 rounds (aim 8 ms on 8 cores):\n");
  const Vector& q = qvs[0];
  volatile double sink = 0;
  const auto floor_one = [&] {
    double best = 0;
    for (size_t i = 0; i < latest.chunks.size(); ++i) {
      const double* v = block.data() + i * dim;
      double dot = 0;
      for (size_t k = 0; k < dim; ++k) dot += q[k] * v[k];
      best = std::max(best, dot);
    }
    sink = best;
  };
  const auto floor_all = [&] {
    const unsigned t = scanThreads();
    std::vector<std::thread> pool;
    std::vector<double> best(t);
    const size_t per = (latest.chunks.size() + t - 1) / t;
    for (unsigned p = 0; p < t; ++p) {
      pool.emplace_back([&, p] {
        const size_t b = p * per, e = std::min(latest.chunks.size(), b + per);
        double m = 0;
        for (size_t i = b; i < e; ++i) {
          const double* v = block.data() + i * dim;
          double dot = 0;
          for (size_t k = 0; k < dim; ++k) dot += q[k] * v[k];
          m = std::max(m, dot);
        }
        best[p] = m;
      });
    }
    for (auto& th : pool) th.join();
    sink = best[0];
  };
  kestrowan::bench::printPaired("all cores",
                     kestrowan::bench::alternate(15, [&] { vectorCandidates(latest.chunks, q, kSemanticThreshold); }, floor_all));
  kestrowan::bench::printPaired("one core",
                     kestrowan::bench::alternate(15, [&] { vectorCandidates(latest.chunks, q, kSemanticThreshold, 1); }, floor_one));

  std::printf("full-text query per question, 9 rounds (aim 6 ms at most 2,000 matches):\n");
  for (const auto& text : [&] {
         auto all = selective;
         all.insert(all.end(), broad.begin(), broad.end());
         return all;
       }()) {
    const std::string match = buildFtsQuery(text);
    int64_t count = 0;
    rag.db().with([&](core::Connection& c) {
      auto st = c.prepare("SELECT count(*) FROM rag_fts WHERE rag_fts MATCH ?");
      st.bindAll(match);
      if (st.step()) count = st.integer(0);
    });
    const auto ranked = [&] {
      rag.db().with([&](core::Connection& c) {
        auto st = c.prepare("SELECT chunk_id, rank FROM rag_fts WHERE rag_fts MATCH ? ORDER BY rank LIMIT 100");
        st.bindAll(match);
        while (st.step()) {
        }
      });
    };
    // Floor: the same match, the first 100 rows in index order, no ranking.
    const auto unranked = [&] {
      rag.db().with([&](core::Connection& c) {
        auto st = c.prepare("SELECT chunk_id FROM rag_fts WHERE rag_fts MATCH ? LIMIT 100");
        st.bindAll(match);
        while (st.step()) {
        }
      });
    };
    kestrowan::bench::printPaired(text + " (" + std::to_string(count) + " matches)", kestrowan::bench::alternate(9, ranked, unranked));
  }

  // Floor per question: the contiguous scan of the same vectors on threads already standing, then
  // the least full-text query giving its rows: that of its parts in fewer than half the rows,
  // ranked and limited as the search's.
  StandingScan standing(block, dim, latest.chunks.size());
  auto leastMatch = [&](const std::string& question) {
    return rag.db().with([&](core::Connection& c) {
      auto st = c.prepare("SELECT count(*) FROM rag_fts_docsize");
      const int64_t half = st.step() ? (st.integer(0) + 1) / 2 : 0;
      PrefixCounter counter(c, half);
      std::string match;
      for (const auto& text : ftsPrefixTexts(question)) {
        if (counter.count(text) >= half) continue;
        match += (match.empty() ? "\"" : " OR \"") + text + "\"*";
      }
      return match.empty() ? buildFtsQuery(question) : match;
    });
  };
  std::printf("whole search, vectors cached, 9 rounds (aim 1.3x its own floor for selective questions), each with how\n"
              "  its full-text rows were read: through its selective parts, or by its whole query where it has no common\n"
              "  part or its selective parts fill fewer rows than the limit (the rows of its common parts then ranked too):\n");
  auto searchFloor = [&](const std::string& match, const Vector& qv) {
    return [&, match] {
      sink = standing.run(qv);
      auto lease = rag.searchDb();
      lease->with([&](core::Connection& c) {
        auto st = c.prepare("SELECT chunk_id, rank FROM rag_fts WHERE rag_fts MATCH ? ORDER BY rank LIMIT 100");
        st.bindAll(match);
        while (st.step()) {
        }
      });
    };
  };
  for (size_t i = 0; i < selective.size(); ++i) {
    const auto rounds = kestrowan::bench::alternate(9, [&] { s.search.SearchKnowledge(selective[i], 5); },
                                         searchFloor(leastMatch(selective[i]), qvs[i]));
    // Whether its rows were read through its selective parts, or its whole query ranked them.
    const bool through_selective = rag.searchDb()->with([&](core::Connection& c) {
      return rankCompound(c, ftsPrefixTexts(selective[i]), kFtsRowLimit).selectiveAlone;
    });
    kestrowan::bench::printPaired(selective[i] + (through_selective ? " (selective parts)" : " (whole query)"), rounds);
  }
  const Vector broad_qv = seeded.getLocalEmbedding(nullptr, broad[0]).embedding;
  kestrowan::bench::printPaired(broad[0] + " (broad)", kestrowan::bench::alternate(5, [&] { s.search.SearchKnowledge(broad[0], 5); },
                                                             searchFloor(buildFtsQuery(broad[0]), broad_qv)));

  // A template name with every filled value: 3,000 words, most of them common in the corpus.
  {
    const std::string question = longQuestion();
    std::printf("a question of 3,000 words (aim under 1000 ms; status read beside it aim under 20 ms):\n");
    // Floor: the one full-text query the search settles on, run alone.
    const auto texts = ftsPrefixTexts(question);
    std::string bounded;
    {
      auto lease = rag.searchDb();
      bounded = lease->with([&](core::Connection& c) {
        return boundedFtsQuery(texts, prefixMatchesSpread(c, rag.searchConnections(), texts));
      });
    }
    const auto finalQuery = [&] {
      auto lease = rag.searchDb();
      lease->with([&](core::Connection& c) { rankedFtsRows(c, bounded, kFtsRowLimit); });
    };
    kestrowan::bench::printPaired("SearchKnowledge", kestrowan::bench::alternate(3, [&] { s.search.SearchKnowledge(question, 5); }, finalQuery));
    // The search's two parts: counting its words (as it spreads them) and its final query.
    kestrowan::bench::printPaired("counting its words (floor: its final query)", kestrowan::bench::alternate(5, [&] {
      auto lease = rag.searchDb();
      lease->with([&](core::Connection& c) { prefixMatchesSpread(c, rag.searchConnections(), texts); });
    }, finalQuery));
    auto statusRead = [&] {
      rag.db().with([](core::Connection& c) {
        auto st = c.prepare("SELECT value FROM rag_meta WHERE key = 'schema_version'");
        st.step();
      });
    };
    std::thread searching([&] { s.search.SearchKnowledge(question, 5); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto st0 = Clock::now();
    statusRead();
    const double status_ms = msSince(st0);
    searching.join();
    const double idle_status = medianMs(9, statusRead);
    row("status read during that search", status_ms, idle_status);
  }

  // Twenty changes in a row: each reads its document alone; the resident peak from here on (the
  // kernel's high-water mark, reset) against the size after the first load.
  {
    rag.waitForReloads();
    std::FILE* clear = std::fopen("/proc/self/clear_refs", "w");
    if (clear) {
      std::fputs("5", clear);
      std::fclose(clear);
    }
    const size_t first = residentBytes();
    const size_t before = rag.reloadCount();
    const auto t0 = Clock::now();
    for (int i = 0; i < 20; ++i) s.index.DeleteDocumentIndex("doc" + std::to_string(i));
    rag.waitForReloads();
    const double changes_ms = msSince(t0);
    std::printf("20 changes in a row (aim: resident peak within 1.2x of the size after the first load):\n");
    std::printf("  reloads %zu in %.0f ms, resident %.0f MB before, peak %.0f MB (%.2fx)\n", rag.reloadCount() - before,
                changes_ms, first / 1e6, peakResidentBytes() / 1e6, static_cast<double>(peakResidentBytes()) / first);
    // A new document, from IndexDocument's return until a search can find it (aim under 1000 ms);
    // floor: the same document's rows read by document id.
    std::string text = "# 새 규정\n";
    for (int line = 0; line < 20; ++line) text += "새로 지정된 독서교육 주간에는 학급별로 한 권씩 함께 읽고 감상문을 낸다. ";
    s.index.IndexDocument("fresh-doc", "독서교육 주간", "pdf", text);
    const auto f0 = Clock::now();
    while (!rag.snapshot()->byId.contains("fresh-doc_0")) std::this_thread::yield();
    const double found_ms = msSince(f0);
    const double read_floor = medianMs(3, [&] {
      rag.db().with([](core::Connection& c) {
        auto st = c.prepare(
            "SELECT c.id, c.chunk_text, c.display_text, e.embedding FROM rag_chunks c LEFT JOIN rag_embeddings e "
            "ON e.chunk_id = c.id WHERE c.doc_id = 'fresh-doc'");
        while (st.step()) {
        }
      });
    });
    row("found after IndexDocument returned", found_ms, read_floor);
  }
  (void)sink;

  // Resident size after a fresh load, each size in a process of its own (aim: the cache within
  // 1.2x of its raw size).
  std::printf("resident size after load, %zu dimensions:\n", dim);
  for (const size_t size : {size_t{10000}, size_t{50000}, size_t{100000}}) {
    if (size > n) break;
    const auto sized = root / ("resident-" + std::to_string(size));
    std::filesystem::create_directories(sized / "kestrowan");
    buildIndex(sized / "kestrowan" / kRAGFileName, size, dim);
    size_t before = 0, after = 0, raw = 0;
    if (!residentOfFreshLoad(sized, before, after, raw)) {
      std::printf("  %zu chunks: the load failed\n", size);
      continue;
    }
    std::printf("  %6zu chunks: resident %7.0f MB (before load %4.0f MB)\n", size, after / 1e6, before / 1e6);
    row("    cache (resident growth) vs raw size", (after - before) / 1e6, raw / 1e6, "MB");
    std::filesystem::remove_all(sized);
  }
  return 0;
}
