#include "knowledge/local_rag.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <numeric>
#include <optional>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <future>
#include <random>
#include <stop_token>
#include <system_error>
#include <thread>

#include <sqlite3.h>

#include "knowledge/knowledge_test_support.h"
#include "tests/fakes/eventually.h"
#include "knowledge/recall_fixture.h"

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
    // Held while `held_`: changes made meanwhile all wait for the reload after it.
    start([this] {
      std::unique_lock lock(gate_mu_);
      gate_cv_.wait(lock, [this] { return !held_; });
    });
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
  void hold(bool held) {
    {
      std::lock_guard lock(gate_mu_);
      held_ = held;
    }
    gate_cv_.notify_all();
  }
  void TearDown() override {
    hold(false);
    settle();
    services_.reset();  // its reload thread calls the gate above
  }
  std::mutex gate_mu_;
  std::condition_variable gate_cv_;
  bool held_ = false;
};

// Changes in a row join the reload already waiting, and each reload gives back what the list
// it replaced held.
TEST_F(ReloadTest, ChangesInARowShareReloadsAndMemoryIsGivenBack) {
  rag().warmUpRAGCache();
  ASSERT_EQ(rag().snapshot()->chunks.size(), static_cast<size_t>(kChunks));
  const size_t first_load = residentBytes();
  const size_t before = rag().reloadCount();
  hold(true);
  for (int i = 0; i < 20; ++i) services_->index.DeleteDocumentIndex("d" + std::to_string(i));
  hold(false);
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

// Every field of every chunk, by id: what a search can see of a snapshot.
std::map<std::string, std::string> contents(const ChunkSnapshot& snap) {
  std::map<std::string, std::string> out;
  for (const cachedChunk* c : snap.chunks) {
    std::string v;
    for (const std::string_view field : {c->docID, c->docTitle, c->sourceType}) v.append(field).append("|");
    v += std::to_string(c->chunkIndex) + "|";
    for (const std::string_view field : {c->chunkText, c->displayText, c->headingContext}) v.append(field).append("|");
    v.append(reinterpret_cast<const char*>(c->embedding.data()), c->embedding.size_bytes());
    v.append(reinterpret_cast<const char*>(&c->norm), sizeof c->norm);
    EXPECT_TRUE(out.emplace(c->id, std::move(v)).second) << c->id;
  }
  EXPECT_EQ(snap.byId.size(), snap.chunks.size());
  for (const auto& [id, at] : snap.byId) EXPECT_EQ(snap.chunks.at(at)->id, id);
  return out;
}

// A change of one document reads that document's rows alone, and the snapshot it gives equals
// what a full load of the tables gives then, bit for bit, through additions, re-indexing and
// removals that leave a shared part mostly unused.
TEST_F(KnowledgeTest, AChangeReadsItsDocumentAloneAndEqualsAFullLoad) {
  start();
  for (const auto& d : recall::ruleDocs()) services_->index.IndexDocument(d.id, d.title, "pdf", d.text);
  settle();
  rag().warmUpRAGCache();  // one segment holding every document
  const auto fullLoad = [&] {
    LocalRAG fresh(core::Store::open(rag().db().path()), nullptr, *embedder_);
    fresh.warmUpRAGCache();
    return contents(*fresh.snapshot());
  };
  const auto docRows = [&](const std::string& doc) {
    return static_cast<size_t>(scalar("SELECT count(*) FROM rag_chunks WHERE doc_id = '" + doc + "'"));
  };
  const auto& docs = recall::ruleDocs();
  ASSERT_GE(docs.size(), 8u);

  services_->index.IndexDocument("new1", "급식 안내", "text", "# 급식\n급식 시간은 12시 10분에 시작하고 알레르기 학생의 식단을 먼저 확인한다.");
  settle();
  EXPECT_EQ(rag().lastRowsRead(), docRows("new1"));
  EXPECT_EQ(contents(*rag().snapshot()), fullLoad());

  services_->index.IndexDocument(docs[0].id, docs[0].title, "pdf", docs[0].text + "\n## 추가\n개정된 조항은 다음 학기부터 적용한다.");
  settle();
  EXPECT_EQ(rag().lastRowsRead(), docRows(docs[0].id));
  EXPECT_EQ(contents(*rag().snapshot()), fullLoad());

  // Most of the first load's documents go: its part of the cache is copied down.
  for (size_t i = 1; i < docs.size() * 3 / 4; ++i) services_->index.DeleteDocumentIndex(docs[i].id);
  services_->index.DeleteDocumentIndex("new1");
  settle();
  EXPECT_EQ(rag().lastRowsRead(), 0u);
  EXPECT_EQ(contents(*rag().snapshot()), fullLoad());
  EXPECT_FALSE(services_->search.SearchKnowledge(docs.back().title, 5).empty());
}

// What a load makes of each kind of stored row, read in one range and in several: the vector
// as the stored form's own decoder gives it, or none.
TEST_F(KnowledgeTest, ALoadDecodesEveryKindOfStoredRowInEveryRange) {
  start();
  struct Case {
    const char* what;
    std::optional<std::string> blob;  // none: no rag_embeddings row
  };
  const std::vector<Case> cases = {
      {"vector", "[0.25,-1.5,3]"},      {"spaced vector", " [ 1e-3 , 2 ] "}, {"longer vector", "[1,2,3,4,5,6,7,8,9]"},
      {"empty blob", ""},               {"missing row", std::nullopt},        {"unreadable", "[1,"},
      {"not numbers", "[\"a\"]"},     {"empty array", "[]"},                {"not json", "nope"},
  };
  for (const int rows : {40, 40000}) {
    rag().db().with([&](core::Connection& c) {
      c.exec("DELETE FROM rag_chunks");
      c.exec("DELETE FROM rag_embeddings");
      core::Transaction tx(c);
      auto ch = c.prepare(
          "INSERT INTO rag_chunks (id, doc_id, doc_title, source_type, chunk_index, chunk_text, display_text, "
          "heading_context, doc_hash) VALUES (?, 'd', 't', 'pdf', ?, 'x', 'x', '', 'h')");
      auto emb = c.prepare("INSERT INTO rag_embeddings (chunk_id, embedding) VALUES (?, ?)");
      for (int i = 0; i < rows; ++i) {
        const std::string id = "c" + std::to_string(i);
        ch.bindAll(id, i);
        ch.run();
        ch.reset();
        if (const auto& blob = cases[i % cases.size()].blob) {
          emb.bind(1, id).bindBlob(2, *blob);
          emb.run();
          emb.reset();
        }
      }
      tx.commit();
    });
    rag().warmUpRAGCache();
    const auto snap = rag().snapshot();
    ASSERT_EQ(snap->chunks.size(), static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) {
      const cachedChunk& c = *snap->chunks[i];
      const Case& k = cases[i % cases.size()];
      ASSERT_EQ(c.id, "c" + std::to_string(i)) << "in rowid order";
      const auto want = k.blob && !k.blob->empty() ? blobToEmbedding(*k.blob) : std::nullopt;
      const Vector got(c.embedding.begin(), c.embedding.end());
      ASSERT_EQ(got, want.value_or(Vector{})) << k.what << " " << rows;
      if (!got.empty()) { ASSERT_EQ(c.norm, std::sqrt(std::inner_product(got.begin(), got.end(), got.begin(), 0.0))); }
    }
  }
}

// What the stored texts alone give: the same file without its side table, loaded.
std::map<std::string, std::string> textOnlyContents(core::Store& db, EmbeddingSource& embedder) {
  const auto copy = db.path().parent_path() / "text-only.db";
  std::filesystem::remove(copy);
  db.with([&](core::Connection& c) { c.exec("VACUUM INTO ?", copy.string()); });
  auto store = core::Store::open(copy);
  store->with([](core::Connection& c) { c.execScript("DROP TABLE rag_vectors;"); });
  LocalRAG fresh(std::move(store), nullptr, embedder);
  fresh.warmUpRAGCache();
  return contents(*fresh.snapshot());
}

// The side table beside the stored texts gives, bit for bit, the cache the texts alone give,
// whichever way its rows came or went: written by indexing, missing (read from the text, then
// written once), of a length that is no vector, left behind by plain SQL on rag_embeddings, or
// written while a trigger was missing.
TEST_F(KnowledgeTest, TheSideTableGivesTheCacheTheTextsAloneGive) {
  start();
  std::mt19937_64 rng(3);
  std::normal_distribution<double> d;
  test_support::writeChunks(rag().db(), 300, [&](int i) {
    Vector v(i % 7 == 0 ? 0 : 24);  // every seventh without a vector
    for (auto& x : v) x = d(rng);
    if (i == 1) v[0] = -0.0, v[1] = std::numeric_limits<double>::denorm_min(), v[2] = 1e308;
    return test_support::BulkChunk{"d" + std::to_string(i), 0, "본문 " + std::to_string(i), v};
  }, false);
  rag().db().with([](core::Connection& c) {
    c.exec("UPDATE rag_embeddings SET embedding = '[]' WHERE chunk_id = 'd2_0'");
    c.exec("UPDATE rag_embeddings SET embedding = '[1,' WHERE chunk_id = 'd3_0'");
    c.exec("UPDATE rag_embeddings SET embedding = ' [ 1e-3 , 2 ] ' WHERE chunk_id = 'd4_0'");
  });
  const auto sideRows = [&] { return scalar("SELECT count(*) FROM rag_vectors"); };
  const auto sideRowids = [&] {
    return rag().db().with([](core::Connection& c) {
      std::map<std::string, int64_t> out;
      auto st = c.prepare("SELECT chunk_id, rowid FROM rag_vectors");
      while (st.step()) out[st.text(0)] = st.integer(1);
      return out;
    });
  };
  const auto reloadWhole = [&] {
    rag().reloadInBackground();
    rag().waitForReloads();
  };
  const int64_t readable = scalar("SELECT count(*) FROM rag_embeddings") - 1;  // all but '[1,'

  // An older file: every vector read from its text, then its side row written.
  EXPECT_EQ(sideRows(), 0);
  reloadWhole();
  EXPECT_EQ(contents(*rag().snapshot()), textOnlyContents(rag().db(), *embedder_));
  EXPECT_EQ(sideRows(), readable);
  const size_t converted = rag().vectorsConverted();
  EXPECT_EQ(converted, static_cast<size_t>(readable));

  // Read from the side rows now, and none written again.
  const auto written = sideRowids();
  reloadWhole();
  EXPECT_EQ(contents(*rag().snapshot()), textOnlyContents(rag().db(), *embedder_));
  EXPECT_EQ(sideRowids(), written);
  EXPECT_EQ(rag().vectorsConverted(), converted);

  // Plain SQL on the texts, and a side row of a length that is no vector.
  rag().db().with([](core::Connection& c) {
    c.exec("UPDATE rag_embeddings SET embedding = '[9,8,7]' WHERE chunk_id = 'd5_0'");
    c.exec("DELETE FROM rag_embeddings WHERE chunk_id = 'd6_0'");
    c.exec("INSERT OR REPLACE INTO rag_embeddings (chunk_id, embedding) VALUES ('d8_0', '[1.5]')");
    c.exec("INSERT INTO rag_embeddings (chunk_id, embedding) VALUES ('d7_0', '[2.5,3]')");
    c.exec("UPDATE rag_embeddings SET chunk_id = 'd9_x' WHERE chunk_id = 'd9_0'");
    c.exec("UPDATE rag_vectors SET vec = x'00010203040506' WHERE chunk_id = 'd10_0'");
  });
  reloadWhole();
  EXPECT_EQ(contents(*rag().snapshot()), textOnlyContents(rag().db(), *embedder_));
  EXPECT_EQ(Vector(rag().snapshot()->chunks[5]->embedding.begin(), rag().snapshot()->chunks[5]->embedding.end()),
            (Vector{9, 8, 7}));
  EXPECT_TRUE(rag().snapshot()->chunks[9]->embedding.empty());
  // The changed ones converted once more; the removed one and the moved one's old id have none.
  EXPECT_EQ(rag().vectorsConverted(), converted + 4);
  EXPECT_EQ(scalar("SELECT count(*) FROM rag_vectors WHERE chunk_id IN ('d6_0', 'd9_0')"), 0);

  // Indexing writes its side rows with its texts: nothing left to convert.
  services_->index.IndexDocument("new", "급식 안내", "text", "# 급식\n급식 시간은 12시 10분에 시작하고 알레르기 학생의 식단을 먼저 확인한다.");
  settle();
  EXPECT_GT(scalar("SELECT count(*) FROM rag_vectors WHERE chunk_id LIKE 'new_%'"), 0);
  EXPECT_EQ(rag().vectorsConverted(), converted + 4);
  EXPECT_EQ(contents(*rag().snapshot()), textOnlyContents(rag().db(), *embedder_));

  // A trigger missing (as after an older build made rag_embeddings again): the side rows are not
  // trusted, and the next start begins them anew.
  rag().db().with([](core::Connection& c) {
    c.exec("DROP TRIGGER rag_vectors_drop_on_update");
    c.exec("UPDATE rag_embeddings SET embedding = '[4,4]' WHERE chunk_id = 'd11_0'");
  });
  reloadWhole();
  EXPECT_EQ(contents(*rag().snapshot()), textOnlyContents(rag().db(), *embedder_));
  services_.reset();
  start();
  rag().waitForReloads();
  EXPECT_EQ(contents(*rag().snapshot()), textOnlyContents(rag().db(), *embedder_));
  EXPECT_EQ(Vector(rag().snapshot()->chunks[11]->embedding.begin(), rag().snapshot()->chunks[11]->embedding.end()),
            (Vector{4, 4}));
  EXPECT_EQ(sideRows(), scalar("SELECT count(*) FROM rag_embeddings e JOIN rag_chunks c ON c.id = e.chunk_id") - 1);
  rag().db().with([](core::Connection& c) {
    c.exec("UPDATE rag_embeddings SET embedding = '[5]' WHERE chunk_id = 'd12_0'");
  });
  EXPECT_EQ(scalar("SELECT count(*) FROM rag_vectors WHERE chunk_id = 'd12_0'"), 0) << "the trigger is back";
}

// Vectors longer than the block started for the first one: each goes on in a block of its
// size, none is cut or lost.
TEST_F(KnowledgeTest, VectorsGrowingPastTheirBlockAreReadWhole) {
  start();
  models_.stop();
  std::vector<Vector> want;
  test_support::writeChunks(rag().db(), 300, [&](int i) {
    Vector v(i == 0 ? 1 : i < 150 ? 64 : 768);
    for (size_t k = 0; k < v.size(); ++k) v[k] = i + k / 1024.0;
    want.push_back(v);
    return test_support::BulkChunk{"d" + std::to_string(i), 0, "본문", v};
  }, false);
  rag().warmUpRAGCache();
  const auto snap = rag().snapshot();
  ASSERT_EQ(snap->chunks.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    ASSERT_EQ(Vector(snap->chunks[i]->embedding.begin(), snap->chunks[i]->embedding.end()), want[i]) << i;
  }
}

// A segment's texts go into blocks made for what its first rows promise: short rows first, then
// rows a thousand times longer (several blocks, some of them on huge pages and cut down at the
// end), and an empty one, all read back as written.
TEST_F(KnowledgeTest, TextsGrowingPastTheirBlockAreReadWhole) {
  start();
  models_.stop();
  std::vector<std::string> want;
  test_support::writeChunks(rag().db(), 400, [&](int i) {
    const size_t length = i == 7 ? 0 : i < 100 ? 3 + i % 5 : 3000 + 37 * (i % 11);
    std::string body;
    for (size_t k = 0; k < length; ++k) body += static_cast<char>('a' + (i + k) % 26);
    want.push_back(body);
    return test_support::BulkChunk{"d" + std::to_string(i), 0, body, Vector{double(i)}};
  }, false);
  for (int load = 0; load < 2; ++load) {
    rag().warmUpRAGCache();
    const auto snap = rag().snapshot();
    ASSERT_EQ(snap->chunks.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      const cachedChunk& c = *snap->chunks[i];
      ASSERT_EQ(c.id, "d" + std::to_string(i) + "_0");
      ASSERT_EQ(c.chunkText, want[i]) << i;
      ASSERT_EQ(c.displayText, want[i]) << i;
      ASSERT_EQ(c.docTitle, "문서 d" + std::to_string(i));
      ASSERT_EQ(c.headingContext, c.docTitle);
      ASSERT_EQ(c.sourceType, "pdf");
      ASSERT_EQ(c.embedding.size(), 1u);
      ASSERT_EQ(c.embedding[0], double(i));
    }
  }
}

// A stored form of millions of numbers (no model gives one; a damaged or planted file may) is
// read into a block of its own size: a segment's worth of such vectors made ahead of them would
// ask for tens of gigabytes, and the whole load would fail.
TEST_F(KnowledgeTest, AHugeStoredVectorDoesNotSinkTheLoad) {
  start();
  models_.stop();
  constexpr size_t kHuge = 12'500'000;
  std::string huge = "[";
  huge.reserve(2 * kHuge + 1);
  for (size_t i = 0; i < kHuge; ++i) huge += i ? ",0" : "0";
  huge += "]";
  test_support::writeChunks(rag().db(), 256, [](int i) {
    return test_support::BulkChunk{"d" + std::to_string(i), 0, "본문", Vector{double(i), 2.0}};
  }, false);
  rag().db().with([&](core::Connection& c) {
    auto up = c.prepare("UPDATE rag_embeddings SET embedding = ? WHERE chunk_id = 'd0_0'");
    up.bindBlob(1, huge);
    up.run();
  });
  rag().warmUpRAGCache();
  const auto snap = rag().snapshot();
  ASSERT_EQ(snap->chunks.size(), 256u);
  EXPECT_EQ(snap->chunks[0]->embedding.size(), kHuge);
  for (size_t i = 1; i < 256; ++i) {
    const auto& v = snap->chunks[i]->embedding;
    ASSERT_EQ(Vector(v.begin(), v.end()), (Vector{double(i), 2.0}));
  }
}

// Start-up returns while the first load is held; searches sent meanwhile wait for that load and
// answer from it, and no search loads the base once more.
TEST_F(KnowledgeTest, SearchesDuringTheFirstLoadWaitForItAndShareIt) {
  baseOnDisk(40, [](int i) {
    return test_support::BulkChunk{"d" + std::to_string(i), 0, "체험학습 신청서 제출 안내 " + std::to_string(i), {}};
  }, true);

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

namespace kestrowan::knowledge {
namespace {

// A load that fails with something other than a store error (no memory, no thread for a range)
// keeps the old cache, lets its waiters go and leaves the reload thread working.
TEST_F(KnowledgeTest, ALoadFailingOutsideTheStoreKeepsTheCacheAndTheReloadThread) {
  baseOnDisk(10, [](int i) {
    return test_support::BulkChunk{"d" + std::to_string(i), 0, "현장체험 " + std::to_string(i), {}};
  }, true);

  auto fail = std::make_shared<std::atomic<bool>>(true);
  start([fail] {
    if (fail->exchange(false)) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  rag().awaitLoads();
  EXPECT_TRUE(rag().snapshot()->chunks.empty()) << "the failed load published nothing";
  EXPECT_FALSE(rag().loading());
  rag().reloadAndWait();
  EXPECT_EQ(rag().snapshot()->chunks.size(), 10u);
}

// Every statement of a connection fails while `*fail` holds: a store that cannot be read.
int interruptWhile(void* fail) { return static_cast<std::atomic<bool>*>(fail)->load() ? 1 : 0; }

bool holdsDocument(const ChunkSnapshot& snap, const std::string& doc) {
  return std::any_of(snap.chunks.begin(), snap.chunks.end(), [&](const cachedChunk* c) { return c->docID == doc; });
}

// A change whose own read fails and whose fallback full load fails too leaves the cache as it
// was, and the next reload, whatever it was asked for, reads the whole base: the document
// removed meanwhile is not found for ever after.
TEST_F(KnowledgeTest, AChangeWhoseReadsBothFailLeavesTheNextReloadAFullOne) {
  const std::filesystem::path path = baseOnDisk(6, [](int i) {
    return test_support::BulkChunk{"d" + std::to_string(i), 0, "상담 기록 " + std::to_string(i), {}};
  });

  std::atomic<bool> fail = false;
  auto reader = core::Store::open(path);
  reader->with([&](core::Connection& c) { sqlite3_progress_handler(c.raw(), 1, interruptWhile, &fail); });
  LocalRAG engine(core::Store::open(path), std::move(reader), *embedder_);
  engine.reloadAndWait();
  ASSERT_EQ(engine.snapshot()->chunks.size(), 6u);

  engine.db().with([](core::Connection& c) { c.exec("DELETE FROM rag_chunks WHERE doc_id = 'd0'"); });
  fail = true;
  engine.reloadDocumentInBackground("d0");
  engine.waitForReloads();
  EXPECT_EQ(engine.snapshot()->chunks.size(), 6u) << "a failed read keeps the old cache";

  fail = false;
  engine.reloadDocumentInBackground("d1");
  engine.waitForReloads();
  EXPECT_EQ(engine.snapshot()->chunks.size(), 5u);
  EXPECT_FALSE(holdsDocument(*engine.snapshot(), "d0"));
}

// A connection's progress calls while a load reads its rows: the first holds the read until the
// stop is asked, the later ones are counted.
struct HeldRead {
  sqlite3* db = nullptr;
  std::atomic<bool> armed = false;
  std::stop_token stop;  // the reload thread's, given to the load seam
  std::promise<void> reading;
  std::atomic<int> calls_after_stop = 0;
  bool held = false;
};

int holdFirstRow(void* p) {
  auto& r = *static_cast<HeldRead*>(p);
  if (!r.armed) return 0;
  bool rows = false;
  for (sqlite3_stmt* s = sqlite3_next_stmt(r.db, nullptr); s; s = sqlite3_next_stmt(r.db, s)) {
    const char* sql = sqlite3_sql(s);
    rows = rows || (sqlite3_stmt_busy(s) && sql && std::string_view(sql).find("rag_embeddings") != std::string_view::npos);
  }
  if (!rows) return 0;
  if (!r.held) {
    r.held = true;
    r.reading.set_value();
    std::mutex mu;
    std::condition_variable_any cv;
    std::unique_lock lock(mu);
    // Bounded, so that an engine that waits for its load before asking the stop fails, not hangs.
    cv.wait_for(lock, r.stop, std::chrono::seconds(5), [] { return false; });
    return 0;
  }
  ++r.calls_after_stop;
  return 0;
}

// The engine going away mid-load asks the load to stop: it ends at the next row, not after the
// whole base.
TEST_F(KnowledgeTest, DestroyedDuringAFullLoadTheLoadStopsBetweenRows) {
  const std::filesystem::path path = baseOnDisk(4000, [](int i) {
    return test_support::BulkChunk{"d" + std::to_string(i), 0, "생활기록부 " + std::to_string(i), {}};
  });

  HeldRead read;
  auto reader = core::Store::open(path);
  reader->with([&](core::Connection& c) {
    read.db = c.raw();
    sqlite3_progress_handler(c.raw(), 100, holdFirstRow, &read);
  });
  auto engine = std::make_unique<LocalRAG>(core::Store::open(path), std::move(reader), *embedder_,
                                           std::vector<std::unique_ptr<core::Store>>{},
                                           [&read](const std::stop_token& stop) {
                                             read.stop = stop;
                                             read.armed = true;
                                           });
  engine->reloadInBackground();
  read.reading.get_future().wait();
  engine.reset();
  EXPECT_LT(read.calls_after_stop.load(), 5) << "the load read on after the stop";
}

// Held at its first row until a caller waits.
struct HeldUntilAwaited {
  std::atomic<bool> armed = false;
  std::promise<void> reading;
  std::shared_future<void> go;
  bool held = false;
};

int holdUntilAwaited(void* p) {
  auto& r = *static_cast<HeldUntilAwaited*>(p);
  if (!r.armed || r.held) return 0;
  r.held = true;
  r.reading.set_value();
  r.go.wait_for(std::chrono::seconds(5));
  return 0;
}

// A load nobody waited for, joined by a caller halfway: the threads it then adds take the ranges
// left, and every row comes once, in order.
TEST_F(KnowledgeTest, ALoadWidenedHalfwayReadsEveryRowOnce) {
  constexpr int kRows = 40000;  // ten ranges
  const std::filesystem::path path = baseOnDisk(kRows, [](int i) {
    return test_support::BulkChunk{"d" + std::to_string(i), 0, "학급 " + std::to_string(i), Vector{double(i), 1.0}};
  });

  HeldUntilAwaited read;
  std::promise<void> waiting;
  read.go = waiting.get_future().share();
  auto reader = core::Store::open(path);
  reader->with([&](core::Connection& c) { sqlite3_progress_handler(c.raw(), 100, holdUntilAwaited, &read); });
  LocalRAG engine(core::Store::open(path), std::move(reader), *embedder_, {},
                  [&read](const std::stop_token&) { read.armed = true; });
  engine.reloadInBackground();
  read.reading.get_future().wait();
  auto waiter = std::async(std::launch::async, [&] { engine.awaitLoads(); });
  while (engine.waiters() == 0) std::this_thread::yield();
  waiting.set_value();
  waiter.get();
  const auto snap = engine.snapshot();
  ASSERT_EQ(snap->chunks.size(), static_cast<size_t>(kRows));
  for (int i = 0; i < kRows; ++i) {
    ASSERT_EQ(snap->chunks[i]->id, "d" + std::to_string(i) + "_0");
    ASSERT_EQ(snap->chunks[i]->embedding[0], double(i));
  }
}

// The start's load reads once the settle is over, or at once for a caller who waits; it is
// "loading" from the moment it is asked.
TEST_F(KnowledgeTest, TheStartsLoadWaitsOutItsSettleUnlessSomeoneWaits) {
  const std::filesystem::path path = baseOnDisk(30, [](int i) {
    return test_support::BulkChunk{"d" + std::to_string(i), 0, "출결 " + std::to_string(i), {}};
  });
  {
    LocalRAG engine(core::Store::open(path), nullptr, *embedder_);
    engine.loadAfterStart(std::chrono::hours(1));
    EXPECT_TRUE(engine.loading());
    EXPECT_EQ(engine.reloadCount(), 0u);
    engine.awaitLoads();  // an hour, were the settle not cut short
    EXPECT_EQ(engine.reloadCount(), 1u);
    EXPECT_EQ(engine.snapshot()->chunks.size(), 30u);
  }
  LocalRAG engine(core::Store::open(path), nullptr, *embedder_);
  engine.loadAfterStart(std::chrono::milliseconds(1));
  EXPECT_TRUE(kestrowan::testing::eventually([&] { return engine.reloadCount() == 1; }));
  EXPECT_EQ(engine.snapshot()->chunks.size(), 30u);
}

}  // namespace

namespace {

// Bytes of `file` mapped into this process and resident, from the kernel's own account.
size_t residentMapped(const std::filesystem::path& file) {
  const std::string name = std::filesystem::canonical(file).string();
  std::ifstream smaps("/proc/self/smaps");
  size_t kb = 0;
  bool within = false;
  for (std::string line; std::getline(smaps, line);) {
    // A mapping's first line starts with its hexadecimal address; its fields start with a capital.
    if (!line.empty() && (std::isdigit(static_cast<unsigned char>(line[0])) || (line[0] >= 'a' && line[0] <= 'f'))) {
      within = line.ends_with(" " + name);
    } else if (within && line.starts_with("Rss:")) {
      kb += std::stoul(line.substr(4));
    }
  }
  return kb * 1024;
}

}  // namespace

// The reader stays open between loads, mapped; what it read for one must not stay in the
// program's resident size, or each load would leave more of the file there.
TEST_F(KnowledgeTest, ALoadLeavesNoPageOfTheFileResident) {
  const std::filesystem::path path = baseOnDisk(6000, [](int i) {
    return test_support::BulkChunk{"d" + std::to_string(i), 0, "학급 " + std::to_string(i), Vector(64, double(i))};
  });
  auto reader = core::Store::open(path);
  reader->with([](core::Connection& c) { core::mapForReading(c); });
  LocalRAG engine(core::Store::open(path), std::move(reader), *embedder_);
  for (int round = 0; round < 2; ++round) {
    engine.warmUpRAGCache();
    ASSERT_EQ(engine.snapshot()->chunks.size(), 6000u);
    EXPECT_EQ(residentMapped(path), 0u) << "after load " << round + 1;
  }
}

}  // namespace kestrowan::knowledge
