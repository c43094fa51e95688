// Indexing a 100-page document against an instant fake model server, beside a floor measured in
// the same run: a plain HTTP/1.1 client (a socket, not the program's) sending the same embedding
// requests on one kept-alive connection, plus the same rows written to a plain SQLite file.
//
//   build/knowledge/bench/indexing_bench [rounds=3]
//
// Prints the median of each and their ratio (aim: at most 1.5).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "ai/local_model_server.h"
#include "base/http_client.h"
#include "base/unique_fd.h"
#include "knowledge/chunking.h"
#include "knowledge/document_index.h"
#include "knowledge/embeddings.h"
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

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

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

// The least HTTP/1.1 client: one connection, a request written whole, the reply read to its
// Content-Length.
class PlainHttp {
 public:
  explicit PlainHttp(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    ::setsockopt(fd_.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("connect");
  }

  std::string post(const std::string& path, const std::string& body) {
    const std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
                                "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    for (size_t sent = 0; sent < request.size();) {
      const ssize_t n = ::write(fd_.get(), request.data() + sent, request.size() - sent);
      if (n <= 0) throw std::runtime_error("write");
      sent += static_cast<size_t>(n);
    }
    std::string in;
    char buf[65536];
    size_t head_end = std::string::npos, length = 0;
    for (;;) {
      if (head_end == std::string::npos && (head_end = in.find("\r\n\r\n")) != std::string::npos) {
        const auto cl = in.find("Content-Length: ");
        if (cl == std::string::npos || cl > head_end) throw std::runtime_error("no Content-Length");
        length = std::stoul(in.substr(cl + 16));
      }
      if (head_end != std::string::npos && in.size() >= head_end + 4 + length) return in.substr(head_end + 4, length);
      const ssize_t n = ::read(fd_.get(), buf, sizeof buf);
      if (n <= 0) throw std::runtime_error("read");
      in.append(buf, static_cast<size_t>(n));
    }
  }

 private:
  base::UniqueFd fd_;
};

void exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string text = error ? error : "sqlite";
    sqlite3_free(error);
    throw std::runtime_error(text);
  }
}

// The same requests and the same rows, written one statement at a time as the index does.
double plainFloor(int port, const std::vector<chunkResult>& chunks, const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) throw std::runtime_error("open");
  exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
  exec(db,
       "CREATE TABLE c (id TEXT PRIMARY KEY, doc_id TEXT, doc_title TEXT, source_type TEXT, chunk_index INTEGER, "
       "chunk_text TEXT, display_text TEXT, heading_context TEXT, doc_hash TEXT);"
       "CREATE VIRTUAL TABLE f USING fts5(chunk_id UNINDEXED, chunk_text, display_text, doc_title);"
       "CREATE TABLE e (chunk_id TEXT PRIMARY KEY, embedding BLOB NOT NULL);");
  sqlite3_stmt *chunk = nullptr, *fts = nullptr, *emb = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO c VALUES (?, 'doc', '문서', 'pdf', ?, ?, ?, ?, 'hash')", -1, &chunk, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO f VALUES (?, ?, ?, '문서')", -1, &fts, nullptr);
  sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO e VALUES (?, ?)", -1, &emb, nullptr);
  const auto t0 = Clock::now();
  PlainHttp http(port);
  for (const chunkResult& c : chunks) {
    const std::string id = "doc_" + std::to_string(c.index);
    sqlite3_bind_text(chunk, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(chunk, 2, c.index);
    sqlite3_bind_text(chunk, 3, c.text.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(chunk, 4, c.displayText.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(chunk, 5, c.headingContext.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(chunk);
    sqlite3_reset(chunk);
    sqlite3_bind_text(fts, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(fts, 2, c.text.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(fts, 3, c.displayText.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(fts);
    sqlite3_reset(fts);
    const std::string reply = http.post(ai::kPathEmbeddings, embeddingRequestBody(c.text));
    const auto open = reply.find('['), close = reply.rfind(']');
    if (open == std::string::npos || close == std::string::npos) throw std::runtime_error("no vector in the reply");
    sqlite3_bind_text(emb, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(emb, 2, reply.data() + open, static_cast<int>(close + 1 - open), SQLITE_TRANSIENT);
    sqlite3_step(emb);
    sqlite3_reset(emb);
  }
  const double ms = msSince(t0);
  for (sqlite3_stmt* s : {chunk, fts, emb}) sqlite3_finalize(s);
  sqlite3_close(db);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const auto root = std::filesystem::temp_directory_path() / ("indexing_bench_" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "floor");
  ::setenv("APPDATA", root.c_str(), 1);

  fakes::FakeModelServer models;
  models.embedBigrams(768);
  const int port = std::stoi(models.baseUrl().substr(models.baseUrl().rfind(':') + 1));
  base::HttpClient http;
  LocalEmbedder embedder(http, ai::LocalModelServer(models.baseUrl()));
  KnowledgeServices s(KnowledgeDeps{http, {}, nullptr, &embedder});
  if (auto err = s.initLocalRAG()) {
    std::fprintf(stderr, "%s\n", err->c_str());
    return 1;
  }

  std::vector<double> program, floor;
  size_t chunk_count = 0;
  for (int round = 0; round < rounds; ++round) {
    const std::string doc = hundredPages(static_cast<unsigned>(round + 1));
    const std::string id = "doc" + std::to_string(round);
    const auto chunks = splitMarkdownChunks(doc, "100쪽 문서", kChunkMaxLen, kChunkOverlap);
    chunk_count = chunks.size();
    const auto t0 = Clock::now();
    s.index.IndexDocument(id, "100쪽 문서", "pdf", doc);
    program.push_back(msSince(t0));
    s.slot().rag()->waitForReloads();
    floor.push_back(plainFloor(port, chunks, root / "floor" / (id + ".db")));
  }
  const double p = median(program), f = median(floor);
  std::printf("indexing a 100-page document (%zu chunks), median of %d:\n", chunk_count, rounds);
  std::printf("  %-44s %9.1f ms\n", "IndexDocument", p);
  std::printf("  %-44s %9.1f ms\n", "floor: plain kept-alive client + same writes", f);
  std::printf("  %-44s %9.2fx (aim <= 1.5x)\n", "ratio", p / f);
  std::filesystem::remove_all(root);
  return 0;
}
