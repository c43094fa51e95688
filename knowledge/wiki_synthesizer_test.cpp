/*
 * Checks the queue and its worker with a scripted run in place of the real synthesis, so no server
 * is involved. The id "hold" keeps the worker busy until the test opens the gate, which makes the
 * contents of the queue predictable. Statuses are read back from a scratch database, and finished
 * runs are counted through run_, which is valid only while the synthesizer that owns the run is
 * alive.
 */
#include "knowledge/wiki_synthesizer.h"

#include <gtest/gtest.h>

#include <atomic>

#include "ai/ai_test_support.h"
#include "knowledge/knowledge_test_support.h"
#include "knowledge/rag_db.h"
#include "knowledge/wiki_status.h"
#include "tests/fakes/eventually.h"

namespace kestrowan::knowledge {
namespace {

// Records each run; "hold" waits for the gate, "boom" throws.
class ScriptedRun : public WikiRun, public test_support::Recorded {
 public:
  void synthesize(const std::string& docID) override {
    if (docID == "hold") {
      // Set before the wait, so a test can tell that the worker has taken this id off the queue.
      holding = true;
      gate.wait();
    }
    // Throws before add, so a failed run is missing from all() and must not be counted in
    // ranUntil.
    if (docID == "boom") throw std::runtime_error("index out of range");
    add(docID);
  }
  ai::test_support::Gate gate;
  std::atomic<bool> holding{false};
};

class WikiSynthesizerTest : public core::test_support::TempProfile {
 protected:
  WikiSynthesizerTest() : db_(core::Store::open(root() / "rag.db")) {
    db_->with([](core::Connection& c) { migrateLocalRAG(c); });
  }
  std::unique_ptr<WikiSynthesizer> start() {
    auto run = std::make_unique<ScriptedRun>();
    run_ = run.get();
    return std::make_unique<WikiSynthesizer>(*db_, std::move(run));
  }
  bool ranUntil(size_t n) {
    return kestrowan::testing::eventually([&] { return run_->all().size() >= n; });
  }

  std::unique_ptr<core::Store> db_;
  ScriptedRun* run_ = nullptr;
};

TEST_F(WikiSynthesizerTest, TheFiftyFirstWaitingIdIsRefusedAndTheFiftyAreRun) {
  auto wiki = start();
  wiki->Enqueue("hold");
  // Until the worker takes "hold", it fills one of the 50 places. d0 to d48 would then fill the
  // rest, and d49 would be refused instead of "extra".
  ASSERT_TRUE(kestrowan::testing::eventually([&] { return run_->holding.load(); }));
  for (int i = 0; i < 50; ++i) wiki->Enqueue("d" + std::to_string(i));
  wiki->Enqueue("extra");
  EXPECT_EQ(wiki->getStatus("extra"), "failed:queue full");
  EXPECT_EQ(wiki->getStatus("d49"), "pending");
  EXPECT_EQ(wiki->getStatus("never"), "none");
  run_->gate.open();
  ASSERT_TRUE(ranUntil(51));
  const auto ran = run_->all();
  EXPECT_EQ(ran.front(), "hold");
  EXPECT_EQ(ran[1], "d0");
  EXPECT_EQ(ran.back(), "d49");
}

TEST_F(WikiSynthesizerTest, TheSameIdTwiceRunsTwiceAndAThrowingRunDoesNotStopTheWorker) {
  auto wiki = start();
  wiki->Enqueue("hold");
  wiki->Enqueue("a");
  wiki->Enqueue("boom");
  wiki->Enqueue("a");
  ::testing::internal::CaptureStdout();
  run_->gate.open();
  // Three runs are recorded out of four ids. Once the second "a" is there, the status of "boom" is
  // already written, because one worker handles them in order.
  ASSERT_TRUE(ranUntil(3));
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(run_->all(), (std::vector<std::string>{"hold", "a", "a"}));
  EXPECT_EQ(wiki->getStatus("boom"), "failed:internal panic");
  EXPECT_NE(out.find("[WikiSynthesizer] Recovered from panic during synthesize(boom): index out of range"),
            std::string::npos);
}

TEST_F(WikiSynthesizerTest, RunsCutShortByAnEarlierProcessBecomeRetryableFailures) {
  for (const auto& [id, value] : std::vector<std::pair<std::string, std::string>>{
           {"p", "pending"}, {"q", "processing"}, {"d", "done"}, {"f", "failed:AI endpoint error: 500"}}) {
    setWikiStatus(*db_, id, value);
  }
  // Holds the same value as an unfinished run but under a key that is no document's status, so the
  // clean-up must leave it alone.
  db_->with([](core::Connection& c) { c.exec("INSERT INTO rag_meta (key, value) VALUES ('other', 'pending')"); });
  auto wiki = start();
  EXPECT_EQ(wiki->getStatus("p"), "failed:interrupted");
  EXPECT_EQ(wiki->getStatus("q"), "failed:interrupted");
  EXPECT_EQ(wiki->getStatus("d"), "done");
  EXPECT_EQ(wiki->getStatus("f"), "failed:AI endpoint error: 500");
  EXPECT_EQ(db_->with([](core::Connection& c) {
    auto stmt = c.prepare("SELECT value FROM rag_meta WHERE key = 'other'");
    stmt.step();
    return stmt.text(0);
  }),
            "pending");
  wiki->Enqueue("q");
  ASSERT_TRUE(ranUntil(1));
}

}  // namespace
}  // namespace kestrowan::knowledge
