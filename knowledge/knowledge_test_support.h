#pragma once
// For tests: a temporary profile, the fake model server answering bigram vectors, and the
// knowledge services started on them.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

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

class KnowledgeTest : public core::test_support::TempProfile {
 protected:
  static constexpr size_t kDim = 64;

  KnowledgeTest() {
    models_.embedBigrams(kDim);
    embedder_ = std::make_unique<LocalEmbedder>(http_, ai::LocalModelServer(models_.baseUrl()));
    wiki_ = std::make_shared<CountingWiki>();
  }
  ~KnowledgeTest() override {
    if (services_) services_->index.waitForBackground();
  }

  KnowledgeServices& start() {
    services_ = std::make_unique<KnowledgeServices>(KnowledgeDeps{
        http_, [w = wiki_](core::Store&) { return std::static_pointer_cast<WikiQueue>(w); }, &todo_, embedder_.get()});
    const auto err = services_->initLocalRAG();
    EXPECT_FALSE(err) << *err;
    return *services_;
  }
  LocalRAG& rag() { return *services_->slot().rag(); }
  void settle() {
    services_->index.waitForBackground();
    rag().waitForReloads();
  }
  template <typename T = int64_t>
  T scalar(const std::string& sql) {
    return scalarOf<T>(rag().db(), sql);
  }

  base::HttpClient http_;
  fakes::FakeModelServer models_;
  std::unique_ptr<LocalEmbedder> embedder_;
  std::shared_ptr<CountingWiki> wiki_;
  CountingTodo todo_;
  std::unique_ptr<KnowledgeServices> services_;
};

}  // namespace kestrowan::knowledge::test_support
