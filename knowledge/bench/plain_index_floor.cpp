/*
 * Indexes one document in a single pass and returns the time taken and the number of chunks. For
 * each chunk it inserts the chunk row and the full-text row, posts the text to the model server
 * and stores the returned vector before going on to the next. No transaction is opened, so each
 * insert commits by itself. Failures are thrown, and the owning handles then close the socket,
 * statements and database.
 */
#include "knowledge/bench/plain_index_floor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

#include "ai/local_model_server.h"
#include "base/unique_fd.h"
#include "knowledge/chunking.h"
#include "knowledge/document_index.h"
#include "knowledge/embeddings.h"

namespace kestrowan::knowledge::bench {
namespace {

using Clock = std::chrono::steady_clock;

// One connection, a request written whole, the reply read to its Content-Length.
class PlainHttp {
 public:
  explicit PlainHttp(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Without TCP_NODELAY the tail of a request could wait for an acknowledgement, and that delay
    // would count in the timing.
    const int one = 1;
    ::setsockopt(fd_.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("connect");
  }

  std::string post(const std::string& path, const std::string& body) {
    const std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
                                "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    // write may take only part of the request, so the loop goes on from the first unsent byte.
    for (size_t sent = 0; sent < request.size();) {
      const ssize_t n = ::write(fd_.get(), request.data() + sent, request.size() - sent);
      if (n <= 0) throw std::runtime_error("write");
      sent += static_cast<size_t>(n);
    }
    // The buffer starts empty for each call. That works because a request is sent only after the
    // previous reply was read to its end.
    std::string in;
    char buf[65536];
    size_t head_end = std::string::npos, length = 0;
    for (;;) {
      // The whole buffer is searched again after each read, since the blank line may be split
      // between two reads.
      if (head_end == std::string::npos && (head_end = in.find("\r\n\r\n")) != std::string::npos) {
        const auto cl = in.find("Content-Length: ");
        // A match past head_end lies in the body and does not count as the header.
        if (cl == std::string::npos || cl > head_end) throw std::runtime_error("no Content-Length");
        // The header name, colon and space are 16 characters; stoul stops at the CR, so
        // "Content-Length: 42" gives 42.
        length = std::stoul(in.substr(cl + 16));
      }
      // With head_end at 100 and a length of 42, the reply is complete at 146 bytes, 4 of them the
      // blank line. A length of 0 returns an empty body at once.
      if (head_end != std::string::npos && in.size() >= head_end + 4 + length) return in.substr(head_end + 4, length);
      const ssize_t n = ::read(fd_.get(), buf, sizeof buf);
      // A connection closed before the body is complete reads as 0 and ends the run too.
      if (n <= 0) throw std::runtime_error("read");
      in.append(buf, static_cast<size_t>(n));
    }
  }

 private:
  base::UniqueFd fd_;
};

struct DbClose {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StmtFinalize {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, DbClose>;
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalize>;

void exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    // The message belongs to SQLite, so it is copied before it is freed and then thrown.
    const std::string text = error ? error : "sqlite";
    sqlite3_free(error);
    throw std::runtime_error(text);
  }
}

Stmt prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* s = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
  return Stmt(s);
}

// For statements that return no rows. The reset makes the statement ready for new bindings; old
// ones stay until replaced, so callers bind each parameter again for every row.
void stepOnce(sqlite3_stmt* s) {
  if (sqlite3_step(s) != SQLITE_DONE) throw std::runtime_error("step");
  sqlite3_reset(s);
}

}  // namespace

PlainIndexRun plainIndexFloor(int port, const std::string& title, const std::string& text,
                              const std::filesystem::path& file) {
  sqlite3* raw = nullptr;
  if (sqlite3_open(file.c_str(), &raw) != SQLITE_OK) {
    // SQLite can hand out a handle even when opening fails, and Db does not own it yet, so it is
    // closed by hand.
    sqlite3_close(raw);
    throw std::runtime_error("open");
  }
  const Db db(raw);
  // In WAL mode with NORMAL a commit does not wait for a disk sync, which matters here as each
  // insert is its own commit.
  exec(db.get(), "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
  exec(db.get(),
       "CREATE TABLE c (id TEXT PRIMARY KEY, doc_id TEXT NOT NULL, doc_title TEXT NOT NULL, source_type TEXT NOT NULL, "
       "chunk_index INTEGER NOT NULL, chunk_text TEXT NOT NULL, display_text TEXT NOT NULL, "
       "heading_context TEXT NOT NULL, doc_hash TEXT NOT NULL, created_at DATETIME DEFAULT CURRENT_TIMESTAMP);"
       "CREATE INDEX c_doc ON c(doc_id); CREATE INDEX c_doc_hash ON c(doc_id, doc_hash);"
       "CREATE VIRTUAL TABLE f USING fts5(chunk_id UNINDEXED, chunk_text, display_text, doc_title);"
       "CREATE TABLE e (chunk_id TEXT PRIMARY KEY, embedding BLOB NOT NULL);");
  // The statements are declared after db and so are finalized before it closes; sqlite3_close
  // refuses a connection with open statements.
  const Stmt chunk = prepare(db.get(),
                             "INSERT INTO c (id, doc_id, doc_title, source_type, chunk_index, chunk_text, display_text, "
                             "heading_context, doc_hash) VALUES (?, 'doc', ?, 'pdf', ?, ?, ?, ?, 'hash')");
  const Stmt fts = prepare(db.get(), "INSERT INTO f (rowid, chunk_id, chunk_text, display_text, doc_title) VALUES (?, ?, ?, ?, ?)");
  const Stmt emb = prepare(db.get(), "INSERT OR REPLACE INTO e VALUES (?, ?)");

  // Creating the tables and preparing the statements is not timed; splitting the text and
  // connecting are.
  const auto t0 = Clock::now();
  const std::vector<chunkResult> chunks = splitMarkdownChunks(text, title, kChunkMaxLen, kChunkOverlap);
  PlainHttp http(port);
  for (const chunkResult& c : chunks) {
    // The id is a primary key, so each chunk of the document needs a different index.
    const std::string id = "doc_" + std::to_string(c.index);
    sqlite3_bind_text(chunk.get(), 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(chunk.get(), 2, title.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(chunk.get(), 3, c.index);
    sqlite3_bind_text(chunk.get(), 4, c.text.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(chunk.get(), 5, c.displayText.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(chunk.get(), 6, c.headingContext.c_str(), -1, SQLITE_TRANSIENT);
    stepOnce(chunk.get());
    // Must directly follow the chunk's insert, as the next insert changes this value. The
    // full-text row thus gets the same rowid as its chunk.
    sqlite3_bind_int64(fts.get(), 1, sqlite3_last_insert_rowid(db.get()));
    sqlite3_bind_text(fts.get(), 2, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(fts.get(), 3, c.text.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(fts.get(), 4, c.displayText.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(fts.get(), 5, title.c_str(), -1, SQLITE_TRANSIENT);
    stepOnce(fts.get());
    // The vector's JSON array is stored as it came: the stored form is that text.
    const std::string reply = http.post(ai::kPathEmbeddings, embeddingRequestBody(c.text));
    // Takes the text from the first '[' to the last ']'. In {"embedding":[0.1,0.2]} these are at
    // 13 and 21, so 9 bytes are stored.
    const auto open = reply.find('['), close = reply.rfind(']');
    if (open == std::string::npos || close == std::string::npos) throw std::runtime_error("no vector in the reply");
    sqlite3_bind_text(emb.get(), 1, id.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(emb.get(), 2, reply.data() + open, static_cast<int>(close + 1 - open), SQLITE_TRANSIENT);
    stepOnce(emb.get());
  }
  // The time is read before the locals are destroyed, so closing the connection and the database
  // is not counted.
  return {std::chrono::duration<double, std::milli>(Clock::now() - t0).count(), chunks.size()};
}

}  // namespace kestrowan::knowledge::bench
