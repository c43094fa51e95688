/*
 * Runs the knowledge base against real database files: a test puts a base on disk or leaves none,
 * starts the services over it and reads back rows, tables or the path. Older bases are written
 * straight through core::Store before start(), so that the migration finds them already there.
 * Where a test starts more than once, services_.reset() comes between, so that the next start
 * opens the file again. The seam cases call bodyWithSeamBlank() without a database, and the last
 * two tests build their own KnowledgeServices to watch a failed open and calls held by the start
 * latch.
 */
#include "knowledge/rag_db.h"
#include "knowledge/chunk_seams.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <tuple>
#include <vector>

#include "core/op_error.h"

#include "knowledge/knowledge_test_support.h"
#include "tests/fakes/eventually.h"

namespace kestrowan::knowledge {
namespace {

using test_support::KnowledgeTest;

// seed() belongs before start(): it opens the file itself, and its plain CREATE TABLE statements
// fail on tables that exist. hasTable() belongs after it, as it asks through the running engine.
class RagDb : public KnowledgeTest {
 protected:
  std::filesystem::path file() { return localRAGDBPath().path; }

  // A file left by an older build: the given version, one indexed chunk, one wiki page.
  void seed(const std::optional<std::string>& version, bool with_wiki) {
    // SQLite creates a missing file but not its folder.
    std::filesystem::create_directories(file().parent_path());
    auto store = core::Store::open(file());
    store->with([&](core::Connection& c) {
      // Only the tables of the oldest kept layout: no index, no ontology table and no side table,
      // so whatever else a test finds later was added by the migration. rag_embeddings stays
      // empty, which leaves the chunk to full text alone.
      c.execScript(
          "CREATE TABLE rag_meta (key TEXT PRIMARY KEY, value TEXT);"
          "CREATE TABLE rag_chunks (id TEXT PRIMARY KEY, doc_id TEXT NOT NULL, doc_title TEXT NOT NULL, source_type "
          "TEXT NOT NULL, chunk_index INTEGER NOT NULL, chunk_text TEXT NOT NULL, display_text TEXT NOT NULL, "
          "heading_context TEXT NOT NULL, doc_hash TEXT NOT NULL, created_at DATETIME DEFAULT CURRENT_TIMESTAMP);"
          "CREATE TABLE rag_embeddings (chunk_id TEXT PRIMARY KEY, embedding BLOB NOT NULL);"
          "CREATE VIRTUAL TABLE rag_fts USING fts5(chunk_id UNINDEXED, chunk_text, display_text, doc_title);"
          "INSERT INTO rag_chunks VALUES ('d_0','d','현장체험학습 규정','pdf',0,'[규정]\n현장체험학습 신청은 "
          "사흘 전까지','현장체험학습 신청은 사흘 전까지','규정','00000001',CURRENT_TIMESTAMP);"
          "INSERT INTO rag_fts VALUES ('d_0','[규정]\n현장체험학습 신청은 사흘 전까지','현장체험학습 신청은 사흘 "
          "전까지','현장체험학습 규정');"
          "INSERT INTO rag_meta VALUES ('wiki_status_d', 'done');");
      // No version writes no row at all, while an empty string writes a row with an empty value;
      // the two are separate cases below.
      if (version) c.exec("INSERT INTO rag_meta VALUES ('schema_version', ?)", *version);
      if (with_wiki) {
        c.execScript(
            "CREATE TABLE wiki_pages (id TEXT PRIMARY KEY, topic TEXT NOT NULL, content TEXT NOT NULL, "
            "source_doc_ids TEXT NOT NULL DEFAULT '[]', synth_model TEXT NOT NULL DEFAULT '', created_at DATETIME "
            "DEFAULT CURRENT_TIMESTAMP, updated_at DATETIME DEFAULT CURRENT_TIMESTAMP);"
            "INSERT INTO wiki_pages (id, topic, content) VALUES ('w1', '체험학습', '내용');");
      }
    });
  }

  // The name is looked up without its type, so indexes are found as well as tables.
  bool hasTable(const std::string& name) {
    return rag().db().with([&](core::Connection& c) {
      auto stmt = c.prepare("SELECT count(*) FROM sqlite_master WHERE name = ?");
      stmt.bindAll(name);
      return stmt.step() && stmt.integer(0) == 1;
    });
  }
};

TEST_F(RagDb, EveryVersionEndsAtTheCurrentSchema) {
  struct Case {
    const char* name;
    std::optional<std::string> version;
    bool with_wiki;
    int64_t chunks, wiki;
  };
  // The v4 base is seeded without wiki_pages, so its 0 wiki rows mean a table newly made; for the
  // rebuilt versions 0 means that the seeded page is gone.
  const std::vector<Case> cases = {
      {"v4 keeps its chunks", "v4", false, 1, 0},
      {"v5 keeps chunks and wiki pages", "v5", true, 1, 1},
      {"v6 is left alone", "v6", true, 1, 1},
      {"v3 is rebuilt", "v3", true, 0, 0},
      {"v7 is rebuilt", "v7", true, 0, 0},
      {"an empty version is rebuilt", "", true, 0, 0},
      {"no version is rebuilt", std::nullopt, true, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole folder goes, and with it any journal files SQLite left beside the database in the
    // round before.
    std::filesystem::remove_all(file().parent_path());
    seed(c.version, c.with_wiki);
    start();
    EXPECT_EQ(scalar<std::string>("SELECT value FROM rag_meta WHERE key = 'schema_version'"), "v6");
    // This key is seeded in every case and has to outlive even a rebuild, which empties the index
    // but not the rest of rag_meta.
    EXPECT_EQ(scalar<std::string>("SELECT value FROM rag_meta WHERE key = 'wiki_status_d'"), "done");
    for (const char* t : {"rag_meta", "rag_chunks", "rag_embeddings", "rag_fts", "wiki_pages", "ontology_triples",
                          "idx_rag_chunks_doc_id", "idx_rag_chunks_doc_hash", "idx_wiki_pages_topic",
                          "idx_wiki_pages_updated", "idx_ontology_subject", "idx_ontology_object"}) {
      EXPECT_TRUE(hasTable(t)) << t;
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM rag_chunks"), c.chunks);
    EXPECT_EQ(scalar("SELECT count(*) FROM wiki_pages"), c.wiki);
    EXPECT_EQ(scalar("SELECT count(*) FROM ontology_triples"), 0);
    // A kept chunk is loaded and found (no vector: full text only).
    const auto hits = services_->search.SearchKnowledge("현장체험학습", 5);
    EXPECT_EQ(hits.size(), static_cast<size_t>(c.chunks));
    // The engine is let go before the next round deletes the folder under it.
    services_.reset();
  }
}

// A base indexed before a blank came after the carried tail: each chunk after the first of its
// section is mended once, in its chunk, display and full-text rows, and keeps its vector.
TEST_F(RagDb, AnOlderBasesChunkSeamsAreMendedOnce) {
  // The version is current already, so the mending cannot hang on a version step. What marks this
  // base as unmended is that its rag_meta has no 'chunk_seam_blank' row.
  seed(std::string("v6"), true);
  const std::string first = "업무 분장표 학년부 담당 업무 목록 출결관리 담임교사 학년부와 공동 처리";
  // The carried tail is the whole of `first`, 40 characters, so the one blank belongs right after
  // them. The double blanks further on must come through unchanged.
  const std::string fused = first + "병가진단서제출  보건교사  학년부와 공동 처리";
  const std::string mended = first + " 병가진단서제출  보건교사  학년부와 공동 처리";
  // Another section under another heading that only happens to begin alike, and a document cut
  // already with the blank.
  const std::string other = "공동 처리다른절 첫 줄";
  {
    auto store = core::Store::open(file());
    store->with([&](core::Connection& c) {
      auto chunk = c.prepare(
          "INSERT INTO rag_chunks (id, doc_id, doc_title, source_type, chunk_index, chunk_text, display_text, "
          "heading_context, doc_hash) VALUES (?, ?, '업무', 'pdf', ?, ?, ?, ?, '00000001')");
      auto fts = c.prepare("INSERT INTO rag_fts (chunk_id, chunk_text, display_text, doc_title) VALUES (?, ?, ?, '업무')");
      const auto add = [&](const std::string& id, const std::string& doc, int index, const std::string& heading, const std::string& body) {
        chunk.bindAll(id, doc, index, "[" + heading + "]\n" + body, body, heading);
        chunk.run();
        // SQLite takes no new bindings on a statement that has been stepped until it is reset.
        chunk.reset();
        fts.bindAll(id, "[" + heading + "]\n" + body, body);
        fts.run();
        fts.reset();
      };
      add("t_0", "t", 0, "업무 분장", first);
      add("t_1", "t", 1, "업무 분장", fused);
      add("t_2", "t", 2, "다른 절", other);
      add("n_0", "n", 0, "업무 분장", first);
      add("n_1", "n", 1, "업무 분장", mended);
      // These bytes are only compared as hex below, to show that the row was not rewritten.
      c.exec("INSERT INTO rag_embeddings (chunk_id, embedding) VALUES ('t_1', x'00112233')");
    });
  }
  start();
  const auto body = [&](const std::string& id) { return scalar<std::string>("SELECT display_text FROM rag_chunks WHERE id = '" + id + "'"); };
  EXPECT_EQ(body("t_0"), first);
  EXPECT_EQ(body("t_1"), mended);
  EXPECT_EQ(scalar<std::string>("SELECT chunk_text FROM rag_chunks WHERE id = 't_1'"), "[업무 분장]\n" + mended);
  EXPECT_EQ(scalar<std::string>("SELECT display_text FROM rag_fts WHERE chunk_id = 't_1'"), mended);
  EXPECT_EQ(scalar<std::string>("SELECT chunk_text FROM rag_fts WHERE chunk_id = 't_1'"), "[업무 분장]\n" + mended);
  EXPECT_EQ(scalar<std::string>("SELECT hex(embedding) FROM rag_embeddings WHERE chunk_id = 't_1'"), "00112233");
  EXPECT_EQ(body("t_2"), other);
  EXPECT_EQ(body("n_1"), mended);
  // The two hits are t_1 and n_1. Without the blank the index would hold the single word
  // "처리병가진단서제출" for t_1, and the phrase would match n_1 alone.
  EXPECT_EQ(scalar("SELECT count(*) FROM rag_fts WHERE rag_fts MATCH '\"병가진단서제출\"'"), 2);
  services_.reset();

  // Once: a fused row written after the mending stays as it is at the next start.
  {
    auto store = core::Store::open(file());
    store->with([&](core::Connection& c) { c.exec("UPDATE rag_chunks SET display_text = ? WHERE id = 't_1'", fused); });
  }
  start();
  EXPECT_EQ(body("t_1"), fused);
}

// The mending rewrites texts, never vectors: a base whose side rows a later build wrote keeps
// them as they are, and its vectors load from them, none read from the text again.
TEST_F(RagDb, MendingSeamsLeavesTheSideRowsOfVectorsAlone) {
  // Starting on no file first gives a base with the side table and its triggers; the rows are then
  // added to it by hand.
  start();
  const std::string first = "출결관리 담임교사 학년부와 공동 처리";
  const std::string fused = first + "병가진단서제출 보건교사";
  rag().db().with([&](core::Connection& c) {
    for (const auto& [id, index, body] : {std::tuple{"s_0", 0, first}, std::tuple{"s_1", 1, fused}}) {
      c.exec("INSERT INTO rag_chunks (id, doc_id, doc_title, source_type, chunk_index, chunk_text, display_text, "
             "heading_context, doc_hash) VALUES (?, 's', '업무', 'pdf', ?, ?, ?, '업무', '00000001')",
             std::string(id), index, "[업무]\n" + body, body);
      c.exec("INSERT INTO rag_fts (chunk_id, chunk_text, display_text, doc_title) VALUES (?, ?, ?, '업무')",
             std::string(id), "[업무]\n" + body, body);
    }
    // The vector is stored as text here, and the reload below turns it into a row of rag_vectors.
    c.exec("INSERT INTO rag_embeddings (chunk_id, embedding) VALUES ('s_1', '[1.5,-2,3]')");
  });
  rag().reloadInBackground();
  // The reload runs in the background, so the side row can be read only after this wait.
  rag().waitForReloads();
  const auto sideRowid = [&] { return scalar("SELECT rowid FROM rag_vectors WHERE chunk_id = 's_1'"); };
  const int64_t written = sideRowid();
  // As a base from before the mending that a build with the side table has since opened.
  rag().db().with([](core::Connection& c) { c.exec("DELETE FROM rag_meta WHERE key = 'chunk_seam_blank'"); });
  services_.reset();

  start();
  rag().waitForReloads();
  EXPECT_EQ(scalar<std::string>("SELECT display_text FROM rag_chunks WHERE id = 's_1'"), first + " 병가진단서제출 보건교사");
  EXPECT_EQ(sideRowid(), written);
  EXPECT_TRUE(rag().db().with([](core::Connection& c) { return vectorSideTableReady(c); }));
  // Zero means that the vector came from its side row. Had the mending written the rag_embeddings
  // row, the triggers would have dropped the side row and the text would have been converted
  // again.
  EXPECT_EQ(rag().vectorsConverted(), 0u);
  const auto snapshot = rag().snapshot();
  const auto chunk = std::find_if(snapshot->chunks.begin(), snapshot->chunks.end(), [](const auto& c) { return c->id == "s_1"; });
  // The search may end without a match, and the next line dereferences the result, so the test has
  // to stop here.
  ASSERT_NE(chunk, snapshot->chunks.end());
  // 1.5, -2 and 3 are exact in binary floating point, so plain equality holds without a tolerance.
  EXPECT_EQ(std::vector<double>((*chunk)->embedding.begin(), (*chunk)->embedding.end()), (std::vector<double>{1.5, -2, 3}));
}

// No value means that the body stays as it is, either because no tail was carried over or because
// a blank follows it already.
TEST(ChunkSeams, TheBlankGoesAfterTheLongestEndOfThePreviousBody) {
  struct Case {
    const char* label;
    std::string previous, body;
    std::optional<std::string> mended;
  };
  // Ten letters of one byte and 50 times two syllables of three bytes make 110 characters in 310
  // bytes. As the syllables repeat, every shorter even run of them also ends the previous body and
  // begins the next, so only the longest match puts the blank before "다음".
  const std::string hundred_and_ten = std::string(10, 'x') + [] {
    std::string s;
    for (int i = 0; i < 50; ++i) s += "가나";
    return s;
  }();
  const std::string last_hundred = hundred_and_ten.substr(10);  // 100 syllables, 300 bytes
  const std::vector<Case> cases = {
      {"a fused seam", "앞 문단 공동 처리", "공동 처리병가진단서", "공동 처리 병가진단서"},
      {"the whole previous body is the tail", "공동 처리", "공동 처리병가", "공동 처리 병가"},
      {"a blank already there", "공동 처리", "공동 처리 병가", std::nullopt},
      {"no end of the previous body begins it", "공동 처리", "다른 내용", std::nullopt},
      {"the tail counts characters, not bytes", hundred_and_ten, last_hundred + "다음", last_hundred + " 다음"},
      {"a tail of more than a hundred characters is no tail", hundred_and_ten, hundred_and_ten + "다음", std::nullopt},
      {"a tail that began with a blank, trimmed away", "앞말 뒷말", "뒷말다음", "뒷말 다음"},
  };
  // The case of 110 carried characters finds no shorter tail to fall back on: its body begins with
  // ten x, and no end of at most a hundred characters does.
  for (const Case& c : cases) EXPECT_EQ(bodyWithSeamBlank(c.previous, c.body), c.mended) << c.label;
}

TEST_F(RagDb, ANewFileGetsEverything) {
  start();
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(std::getenv("APPDATA")) / "kestrowan" / "knowledge_rag.db"));
  EXPECT_EQ(scalar<std::string>("SELECT value FROM rag_meta WHERE key = 'schema_version'"), "v6");
  EXPECT_EQ(scalar<std::string>("PRAGMA journal_mode"), "wal");
  EXPECT_TRUE(hasTable("ontology_triples"));
}

TEST_F(RagDb, PathFallsBackToTheHomeFolder) {
  {
    // An empty APPDATA counts as none. It stays in force to the end of the block, so the later
    // checks run without it too.
    core::test_support::ScopedEnv no_appdata("APPDATA", "");
    EXPECT_EQ(localRAGDBPath().path, std::filesystem::path(std::getenv("HOME")) / ".kestrowan" / "kestrowan" / kRAGFileName);
    // HOME is taken away only after the check above has read it, since a path cannot be built from
    // the null that getenv() then returns. What remains is the home folder in the account's entry.
    core::test_support::ScopedEnv no_home("HOME", std::nullopt);
    const passwd* account = ::getpwuid(::getuid());
    // getpwuid() returns null for a user without an entry.
    ASSERT_TRUE(account && account->pw_dir);
    const auto from_account = localRAGDBPath();
    EXPECT_EQ(from_account.path, std::filesystem::path(account->pw_dir) / ".kestrowan" / "kestrowan" / kRAGFileName);
    EXPECT_EQ(from_account.error, "");
  }
}

TEST_F(RagDb, AnUnopenableFileLeavesTheEngineUnsetAndEveryOperationCalm) {
  std::filesystem::create_directories(file());  // a folder where the file should be
  KnowledgeServices services(KnowledgeDeps{http_, {}, nullptr, embedder_.get()});
  const auto err = services.initLocalRAG();
  ASSERT_TRUE(err);
  // Whether the folder is noticed on opening or on the first migration step is left open, so
  // either prefix will do; rfind(prefix, 0) == 0 tests for a beginning.
  EXPECT_EQ(err->rfind("failed to open RAG db: ", 0) == 0 || err->rfind("failed to migrate RAG db: ", 0) == 0, true)
      << *err;
  EXPECT_FALSE(services.slot().rag());
  // Caught by hand because the message is checked as well as the type; ADD_FAILURE() is reached
  // only if nothing was thrown.
  try {
    services.index.IndexDocument("d", "t", "pdf", "x");
    ADD_FAILURE();
  } catch (const core::OpError& e) {
    EXPECT_STREQ(e.what(), "RAG engine not initialized");
  }
  EXPECT_THROW(services.search.SearchKnowledge("q", 5), core::OpError);
  // Removing and listing have a harmless answer without an engine, nothing to do and null, whereas
  // indexing and searching must report the failure.
  EXPECT_NO_THROW(services.index.DeleteDocumentIndex("d"));
  EXPECT_TRUE(services.index.GetIndexedDocIDs().is_null());
}

// Start-up opens the base beside the store: a call the page sends meanwhile waits for that step
// instead of being told there is no engine; a stop lets it go with that answer.
TEST_F(RagDb, CallsSentWhileStartUpOpensTheBaseWaitForIt) {
  for (const bool opened : {true, false}) {
    SCOPED_TRACE(opened ? "start-up opens the base" : "the program stops first");
    KnowledgeServices services(KnowledgeDeps{http_, {}, nullptr, embedder_.get()});
    // Armed before the thread starts; otherwise the call could pass the latch and be told at once
    // that there is no engine.
    services.slot().startLatch().arm();
    // Differs from both expected answers, so a call that never set it cannot pass for one that
    // succeeded.
    std::string error = "not answered";
    std::thread call([&] { error = test_support::errorOf([&] { services.index.IndexDocument("d", "체험학습", "txt", "현장체험학습 신청은 사흘 전까지"); }); });
    // Only when the call is counted as waiting does the test go on, so the latch opens on a call
    // that is really held.
    ASSERT_TRUE(testing::eventually([&] { return services.slot().startLatch().waiting() == 1; }));
    if (opened) {
      // No value means success. Nothing else here opens the latch, so initLocalRAG() has to do it
      // or the join below would not return.
      EXPECT_FALSE(services.initLocalRAG());
    } else {
      services.slot().startLatch().open();
    }
    // The join also makes the thread's write to `error` visible here.
    call.join();
    EXPECT_EQ(error, opened ? "" : "RAG engine not initialized");
    // Indexing may leave work in the background, which must end before `services` goes out of
    // scope.
    if (opened) services.index.waitForBackground();
  }
}

}  // namespace
}  // namespace kestrowan::knowledge
