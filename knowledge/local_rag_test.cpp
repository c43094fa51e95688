#include "knowledge/local_rag.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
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
    std::mt19937_64 rng(7);
    std::normal_distribution<double> d;
    const std::string body(600, 'x');
    // One chunk per document: each of the first ones can be removed on its own.
    test_support::writeChunks(rag().db(), kChunks, [&](int i) {
      Vector v(kVectorDim);
      for (auto& x : v) x = d(rng);
      return test_support::BulkChunk{"d" + std::to_string(i), 0, body, v};
    }, false);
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

// Start-up returns while the first load is held; searches sent meanwhile wait for that load and
// answer from it, and no search loads the base once more.
TEST_F(KnowledgeTest, SearchesDuringTheFirstLoadWaitForItAndShareIt) {
  start();
  models_.stop();
  test_support::writeChunks(rag().db(), 40, [](int i) {
    return test_support::BulkChunk{"d" + std::to_string(i), 0, "체험학습 신청서 제출 안내 " + std::to_string(i), {}};
  }, true);
  settle();
  services_.reset();

  std::promise<void> release;
  std::shared_future<void> held = release.get_future().share();
  start([held] { held.wait(); });
  EXPECT_TRUE(rag().loading());
  EXPECT_TRUE(rag().snapshot()->chunks.empty());
  std::vector<std::future<size_t>> searches;
  for (int i = 0; i < 3; ++i) {
    searches.push_back(std::async(std::launch::async, [this] {
      return services_->search.SearchKnowledge("체험학습", 5).size();
    }));
  }
  // Given time to run, none answers from an empty or a loaded-by-itself cache.
  for (auto& s : searches) EXPECT_EQ(s.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  release.set_value();
  for (auto& s : searches) EXPECT_EQ(s.get(), 5u);
  EXPECT_EQ(rag().reloadCount(), 1u);
  EXPECT_FALSE(rag().loading());
  EXPECT_EQ(rag().snapshot()->chunks.size(), 40u);
}

}  // namespace
}  // namespace kestrowan::knowledge
