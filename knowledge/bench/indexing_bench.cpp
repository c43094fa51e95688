// Indexing a 100-page document against an instant fake model server, beside a floor measured in
// the same run: the least program doing the same (knowledge/bench/plain_index_floor.h) - the
// same chunking, the same embedding requests on one kept-alive plain connection, the same rows.
//
//   build/knowledge/bench/indexing_bench [rounds=3]
//
// Prints the median of each and their ratio (aim: at most 1.5).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "ai/local_model_server.h"
#include "base/http_client.h"
#include "knowledge/bench/plain_index_floor.h"
#include "knowledge/chunking.h"
#include "knowledge/document_index.h"
#include "knowledge/knowledge_services.h"
#include "knowledge/rag_slot.h"
#include "knowledge/local_rag.h"
#include "tests/fakes/fake_model_server.h"

using namespace kestrowan;
using namespace kestrowan::knowledge;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kPages = 100;

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// Takes a copy because it sorts. An even count gives the upper middle value, so four values give
// v[2]; the list must not be empty.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Each page is a heading and 12 lines of 40 words, 48,000 words in all. The seed alone decides the
// words, so a round's text is the same on each run of the same build.
std::string hundredPages(unsigned seed) {
  static const std::vector<std::string> words = {"학생", "수업", "평가", "상담", "출결", "학부모", "안내", "규정",
                                                 "학교", "교사", "계획", "결과", "활동", "기록", "과제", "일정"};
  std::mt19937 rng(seed);
  std::uniform_int_distribution<size_t> pick(0, words.size() - 1);
  std::string doc;
  for (int page = 0; page < kPages; ++page) {
    doc += "## " + std::to_string(page + 1) + "쪽\n";
    for (int line = 0; line < 12; ++line) {
      for (int w = 0; w < 40; ++w) doc += words[pick(rng)] + " ";
      doc += "\n";
    }
  }
  return doc;
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number reads as 0 and is raised to 1, so the medians below have at least
  // one value.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  // The process id keeps concurrent runs apart, and a directory left under the same id is cleared
  // first.
  const auto root = std::filesystem::temp_directory_path() / ("indexing_bench_" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "floor");
  ::setenv("APPDATA", root.c_str(), 1);

  fakes::FakeModelServer models;
  models.embedBigrams(768);
  // The last colon is the one before the port; the scheme has a colon too.
  const int port = std::stoi(models.baseUrl().substr(models.baseUrl().rfind(':') + 1));
  base::HttpClient http;
  LocalEmbedder embedder(http, ai::LocalModelServer(models.baseUrl()));
  KnowledgeServices s(KnowledgeDeps{http, {}, nullptr, &embedder});
  // The database is opened below APPDATA, so the variable has to be set before this call.
  if (auto err = s.initLocalRAG()) {
    std::fprintf(stderr, "%s\n", err->c_str());
    return 1;
  }

  std::vector<double> program, floor;
  size_t chunk_count = 0;
  for (int round = 0; round < rounds; ++round) {
    // Each round gets a text and id of its own, and both programs index that same text.
    const std::string doc = hundredPages(static_cast<unsigned>(round + 1));
    const std::string id = "doc" + std::to_string(round);
    const auto t0 = Clock::now();
    s.index.IndexDocument(id, "100쪽 문서", "pdf", doc);
    program.push_back(msSince(t0));
    // Waits outside the timed span, so background reloads neither count for IndexDocument nor slow
    // the floor that runs next.
    s.slot().rag()->waitForReloads();
    // A database file for each round, because the floor creates its tables and would fail on a
    // file that already has them.
    const auto plain = bench::plainIndexFloor(port, "100쪽 문서", doc, root / "floor" / (id + ".db"));
    floor.push_back(plain.ms);
    chunk_count = plain.chunks;
  }
  // The ratio printed below is that of the two medians, not the median of each round's ratio.
  const double p = median(program), f = median(floor);
  std::printf("indexing a 100-page document (%zu chunks), median of %d:\n", chunk_count, rounds);
  std::printf("  %-44s %9.1f ms\n", "IndexDocument", p);
  std::printf("  %-44s %9.1f ms\n", "floor: same chunking, plain client, writes", f);
  std::printf("  %-44s %9.2fx (aim <= 1.5x)\n", "ratio", p / f);
  std::filesystem::remove_all(root);
  return 0;
}
