#include "knowledge/local_rag.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "knowledge/knowledge_test_support.h"

namespace kestrowan::knowledge {
namespace {

using test_support::KnowledgeTest;

size_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  size_t total = 0, resident = 0;
  statm >> total >> resident;
  return resident * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

class ReloadTest : public KnowledgeTest {
 protected:
  static constexpr int kChunks = 20000;
  static constexpr size_t kVectorDim = 256;
  void SetUp() override {
    start();
    models_.stop();
    rag().db().with([](core::Connection& c) {
      core::Transaction tx(c);
      auto ch = c.prepare(
          "INSERT INTO rag_chunks (id, doc_id, doc_title, source_type, chunk_index, chunk_text, display_text, "
          "heading_context, doc_hash) VALUES (?, ?, '문서', 'pdf', ?, ?, ?, '문서', '00000000')");
      auto emb = c.prepare("INSERT INTO rag_embeddings (chunk_id, embedding) VALUES (?, ?)");
      std::mt19937_64 rng(7);
      std::normal_distribution<double> d;
      Vector v(kVectorDim);
      const std::string body(600, 'x');
      for (int i = 0; i < kChunks; ++i) {
        // One chunk per document: each of the first ones can be removed on its own.
        const std::string doc = "d" + std::to_string(i);
        ch.bindAll(doc + "_0", doc, 0, body, body);
        ch.run();
        ch.reset();
        for (auto& x : v) x = d(rng);
        emb.bind(1, doc + "_0").bindBlob(2, *embeddingToBlob(v));
        emb.run();
        emb.reset();
      }
      tx.commit();
    });
  }
};

// Changes in a row join the reload already waiting, and each reload gives back what the list
// it replaced held.
TEST_F(ReloadTest, ChangesInARowShareReloadsAndMemoryIsGivenBack) {
  rag().warmUpRAGCache();
  ASSERT_EQ(rag().snapshot()->chunks.size(), static_cast<size_t>(kChunks));
  const size_t first_load = residentBytes();
  const size_t before = rag().reloadCount();
  for (int i = 0; i < 20; ++i) services_->index.DeleteDocumentIndex("d" + std::to_string(i));
  settle();
  EXPECT_LE(rag().reloadCount() - before, 2u);
  EXPECT_GE(rag().reloadCount() - before, 1u);
  // The reload after the last change saw every change.
  EXPECT_EQ(rag().snapshot()->chunks.size(), static_cast<size_t>(kChunks - 20));
  EXPECT_LE(residentBytes(), first_load * 3 / 2) << first_load;

  // Asked again after the tables changed, a reload runs again.
  services_->index.DeleteDocumentIndex("d20");
  settle();
  EXPECT_EQ(rag().snapshot()->chunks.size(), static_cast<size_t>(kChunks - 21));
}

}  // namespace
}  // namespace kestrowan::knowledge
