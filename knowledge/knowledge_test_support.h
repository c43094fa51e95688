#pragma once
// For tests: a temporary profile, the fake model server answering bigram vectors, and the
// knowledge services started on them.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/op_error.h"
#include "core/test_profile.h"
#include "knowledge/knowledge_services.h"
#include "tests/fakes/fake_model_server.h"

namespace kestrowan::knowledge::test_support {

// The text of the returned error (core::OpError) a call throws; empty when it succeeds.
inline std::string errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const core::OpError& e) {
    return e.what();
  }
  return "";
}

// What a seam was handed, in order, from any thread.
class Recorded {
 public:
  void add(const std::string& s) {
    std::lock_guard lock(mu_);
    items_.push_back(s);
  }
  std::vector<std::string> all() {
    std::lock_guard lock(mu_);
    return items_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> items_;
};

// A model server that takes connections and never answers: it accepts each one (so the
// program's owner check sees an accepted socket of ours) and never reads or writes.
class SilentListener {
 public:
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    ::inet_pton(AF_INET, "127.0.6.1", &addr.sin_addr);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(fd_, 128), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] {
      for (;;) {
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;  // the listener was shut down
        std::lock_guard lock(mu_);
        held_.push_back(c);
      }
    });
  }
  ~SilentListener() {
    ::shutdown(fd_, SHUT_RDWR);
    acceptor_.join();
    ::close(fd_);
    for (const int c : held_) ::close(c);
  }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  std::string baseUrl() const { return "http://127.0.6.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::mutex mu_;
  std::vector<int> held_;
  std::thread acceptor_;
};

// Hands each request on to the source a test chose, counting them and capping each one's
// time-out, so a test of a stalled server waits seconds where the program would wait longer.
// Keeps the time-out the last request asked for and the error it ended with.
class RedirectedEmbedder : public EmbeddingSource {
 public:
  explicit RedirectedEmbedder(EmbeddingSource& to) : to_(&to) {}
  EmbeddingResult getLocalEmbedding(const std::shared_ptr<base::CancelToken>& cancel, const std::string& text,
                                    std::chrono::milliseconds timeout = kChunkEmbeddingTimeout) override {
    ++calls;
    asked = timeout.count();
    auto result = to_.load()->getLocalEmbedding(cancel, text, std::min(timeout, std::chrono::milliseconds(cap.load())));
    std::lock_guard lock(mu_);
    last_error_ = result.error;
    return result;
  }
  void redirect(EmbeddingSource& to, std::chrono::milliseconds most) {
    cap = most.count();
    to_ = &to;
    calls = 0;
  }
  std::string lastError() {
    std::lock_guard lock(mu_);
    return last_error_;
  }
  std::atomic<int> calls{0};
  std::atomic<int64_t> cap{std::chrono::milliseconds::max().count()};
  std::atomic<int64_t> asked{-1};  // milliseconds

 private:
  std::atomic<EmbeddingSource*> to_;
  std::mutex mu_;
  std::string last_error_;
};

class CountingWiki : public WikiQueue, public Recorded {
 public:
  void Enqueue(const std::string& docID) override { add(docID); }
  std::string getStatus(const std::string&) override { return "none"; }
};

class CountingTodo : public TodoExtraction, public Recorded {
 public:
  void ExtractTodoAndNotifyFromDoc(const std::string& docTitle, const std::string&) override { add(docTitle); }
};

// The first column of the first row a query yields.
template <typename T>
T scalarOf(core::Store& db, const std::string& sql) {
  return db.with([&](core::Connection& c) {
    auto stmt = c.prepare(sql);
    EXPECT_TRUE(stmt.step()) << sql;
    if constexpr (std::is_same_v<T, std::string>) {
      return stmt.text(0);
    } else {
      return stmt.integer(0);
    }
  });
}

// One chunk of a large index as a test writes it straight to the tables.
struct BulkChunk {
  std::string doc;
  int index = 0;
  std::string body;
  Vector vector;  // none when empty
};

// Writes `n` chunks in one transaction, with their full-text rows when `fts`.
inline void writeChunks(core::Store& db, int n, const std::function<BulkChunk(int)>& make, bool fts) {
  db.with([&](core::Connection& c) {
    core::Transaction tx(c);
    auto ch = c.prepare(
        "INSERT INTO rag_chunks (id, doc_id, doc_title, source_type, chunk_index, chunk_text, display_text, "
        "heading_context, doc_hash) VALUES (?, ?, ?, 'pdf', ?, ?, ?, ?, '00000000')");
    auto text = c.prepare("INSERT INTO rag_fts (chunk_id, chunk_text, display_text, doc_title) VALUES (?, ?, ?, ?)");
    auto emb = c.prepare("INSERT INTO rag_embeddings (chunk_id, embedding) VALUES (?, ?)");
    for (int i = 0; i < n; ++i) {
      const BulkChunk b = make(i);
      const std::string id = b.doc + "_" + std::to_string(b.index), title = "문서 " + b.doc;
      ch.bindAll(id, b.doc, title, b.index, b.body, b.body, title);
      ch.run();
      ch.reset();
      if (fts) {
        text.bindAll(id, b.body, b.body, title);
        text.run();
        text.reset();
      }
      if (!b.vector.empty()) {
        emb.bind(1, id).bindBlob(2, *embeddingToBlob(b.vector));
        emb.run();
        emb.reset();
      }
    }
    tx.commit();
  });
}

class KnowledgeTest : public core::test_support::TempProfile {
 protected:
  static constexpr size_t kDim = 64;

  KnowledgeTest() {
    models_.embedBigrams(kDim);
    embedder_ = std::make_unique<LocalEmbedder>(http_, ai::LocalModelServer(models_.baseUrl()));
    via_ = std::make_unique<RedirectedEmbedder>(*embedder_);
    wiki_ = std::make_shared<CountingWiki>();
  }
  ~KnowledgeTest() override {
    if (services_) services_->index.waitForBackground();
  }

  // `before_load` runs before each load on the engine's reload thread.
  KnowledgeServices& start(std::function<void()> before_load = {}) {
    services_ = std::make_unique<KnowledgeServices>(
        KnowledgeDeps{http_, [w = wiki_](core::Store&) { return std::static_pointer_cast<WikiQueue>(w); }, &todo_,
                      via_.get(), std::move(before_load)});
    const auto err = services_->initLocalRAG();
    EXPECT_FALSE(err) << *err;
    return *services_;
  }
  LocalRAG& rag() { return *services_->slot().rag(); }
  void settle() {
    services_->index.waitForBackground();
    rag().waitForReloads();
  }
  // A base of `n` chunks (with their full-text rows when `fts`) written through a started engine,
  // which is gone again: the file for the next start or an engine a test makes itself.
  std::filesystem::path baseOnDisk(int n, const std::function<BulkChunk(int)>& make, bool fts = false) {
    start();
    models_.stop();
    writeChunks(rag().db(), n, make, fts);
    settle();
    std::filesystem::path path = rag().db().path();
    services_.reset();
    return path;
  }
  template <typename T = int64_t>
  T scalar(const std::string& sql) {
    return scalarOf<T>(rag().db(), sql);
  }

  base::HttpClient http_;
  fakes::FakeModelServer models_;
  std::unique_ptr<LocalEmbedder> embedder_;
  std::unique_ptr<RedirectedEmbedder> via_;  // what the services ask; to embedder_ unless redirected
  std::shared_ptr<CountingWiki> wiki_;
  CountingTodo todo_;
  std::unique_ptr<KnowledgeServices> services_;
};

}  // namespace kestrowan::knowledge::test_support
