#include "knowledge/document_index.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "core/test_stores.h"
#include "knowledge/knowledge_test_support.h"

namespace kestrowan::knowledge {
namespace {

using test_support::KnowledgeTest;

std::string repeat(const std::string& s, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

const std::string kRules =
    "# 현장체험학습\n현장체험학습 신청은 체험학습 시작 사흘 전까지 담임교사에게 신청서를 제출해야 합니다. "
    "보호자 동의서를 함께 내야 하며 연간 허용 일수는 학교 규정에 따릅니다.\n"
    "## 결과 보고\n체험학습을 마친 뒤에는 일주일 안에 결과 보고서를 담임교사에게 제출하고 사진 등 증빙 자료를 붙입니다.";

const std::string kTrip =
    "# 수학여행\n수학여행 참가 신청서는 출발 한 달 전까지 학년부에 제출합니다. 숙소 배정과 버스 좌석은 학급별로 "
    "정하고 안전 교육을 두 차례 실시합니다.\n## 비용\n참가비는 스쿨뱅킹으로 납부하며 저소득층 학생은 전액 지원합니다.";

// The plan's lines that read every row of a virtual table: no constraint handed to it.
std::vector<std::string> fullTextScans(core::Connection& c, const std::string& sql) {
  std::vector<std::string> out;
  auto plan = c.prepare("EXPLAIN QUERY PLAN " + sql);
  while (plan.step()) {
    const std::string detail = plan.text(3);
    if (detail.find("VIRTUAL TABLE INDEX") != std::string::npos && detail.back() == ':') out.push_back(detail);
  }
  return out;
}

class DocumentIndexTest : public KnowledgeTest {
 protected:
  void SetUp() override { start(); }
  int64_t rows(const std::string& table, const std::string& doc = "doc1") {
    return rag().db().with([&](core::Connection& c) {
      auto stmt = c.prepare(table == "rag_chunks"
                                ? "SELECT count(*) FROM rag_chunks WHERE doc_id = ?"
                                : "SELECT count(*) FROM " + table +
                                      " WHERE chunk_id IN (SELECT id FROM rag_chunks WHERE doc_id = ?)");
      stmt.bindAll(doc);
      stmt.step();
      return stmt.integer(0);
    });
  }
  int64_t allRows(const std::string& table) { return scalar("SELECT count(*) FROM " + table); }
  size_t embeddingRequests() { return models_.embeddingCalls().size(); }
};

TEST_F(DocumentIndexTest, WritesEveryRowOncePerChunkAndSkipsTheSameRunAgain) {
  services_->index.IndexDocument("doc1", "체험학습 규정", "pdf_user_uploaded", kRules);
  settle();
  EXPECT_EQ(rows("rag_chunks"), 2);
  EXPECT_EQ(rows("rag_fts"), 2);
  EXPECT_EQ(rows("rag_embeddings"), 2);
  EXPECT_EQ(scalar<std::string>("SELECT source_type FROM rag_chunks WHERE id = 'doc1_1'"), "pdf");
  EXPECT_EQ(scalar<std::string>("SELECT heading_context FROM rag_chunks WHERE id = 'doc1_1'"), "현장체험학습 > 결과 보고");
  EXPECT_EQ(scalar<std::string>("SELECT doc_hash FROM rag_chunks WHERE id = 'doc1_0'"), simpleHash(kRules));
  const auto blob = scalar<std::string>("SELECT embedding FROM rag_embeddings WHERE chunk_id = 'doc1_0'");
  const std::string chunk0 = scalar<std::string>("SELECT chunk_text FROM rag_chunks WHERE id = 'doc1_0'");
  EXPECT_EQ(*blobToEmbedding(blob), fakes::bigramEmbedding(chunk0, kDim));
  EXPECT_EQ(rag().snapshot()->chunks.size(), 2u);
  EXPECT_EQ(wiki_->all(), std::vector<std::string>{"doc1"});
  EXPECT_EQ(todo_.all(), std::vector<std::string>{"체험학습 규정"});

  const size_t asked = embeddingRequests();
  services_->index.IndexDocument("doc1", "체험학습 규정", "pdf_user_uploaded", kRules);
  settle();
  EXPECT_EQ(embeddingRequests(), asked);
  EXPECT_EQ(wiki_->all().size(), 1u);
  EXPECT_EQ(todo_.all().size(), 1u);
  EXPECT_EQ(services_->index.GetIndexedDocIDs(), base::Json::array({"doc1"}));
}

// A long table and a long list, as teachers index their duty rosters and notices: every word of
// them is found by full-text search, the first word of a chunk as well as the others.
TEST_F(DocumentIndexTest, EveryWordOfALongTableAndListIsFoundByFullText) {
  const char* tasks[] = {"병가진단서제출", "출결관리", "방과후신청", "급식점검", "안전교육", "생활기록부",
                         "학부모상담", "현장체험학습", "교과서배부", "보건실운영", "도서관관리", "학교폭력예방",
                         "진로상담", "정보보안점검", "졸업앨범"};
  std::string doc = "# 업무 분장\n| 업무 | 담당 | 비고 |\n| --- | --- | --- |\n";
  std::vector<std::string> words;
  for (size_t i = 0; i < std::size(tasks); ++i) {
    const std::string teacher = "담당교사" + std::to_string(i + 1);
    doc += std::string("| ") + tasks[i] + " | " + teacher + " | 학년부와 공동 처리하고 결과는 교무부에 보고 |\n";
    words.push_back(tasks[i]);
    words.push_back(teacher);
  }
  doc += "# 준비물\n";
  for (int i = 0; i < 20; ++i) {
    const std::string item = "준비물" + std::to_string(i + 1) + "번";
    doc += "- " + item + " 챙기기 (가정에서 미리 확인)\n";
    words.push_back(item);
  }
  words.insert(words.end(), {"학년부와", "공동", "처리하고", "보고", "챙기기", "확인"});
  services_->index.IndexDocument("doc1", "업무 분장표", "pdf", doc);
  settle();
  ASSERT_GE(rows("rag_chunks"), 4);
  for (const std::string& word : words) {
    const int64_t found = rag().db().with([&](core::Connection& c) {
      auto stmt = c.prepare("SELECT count(*) FROM rag_fts WHERE rag_fts MATCH ?");
      stmt.bindAll("\"" + word + "\"");
      stmt.step();
      return stmt.integer(0);
    });
    EXPECT_GT(found, 0) << word;
  }
}

// A change the content hash cannot see (after its first 3000 bytes, or of the title or source
// type alone) still rewrites the document; a run cut short is completed by the next one.
TEST_F(DocumentIndexTest, ChangesTheHashMissesStillReindex) {
  const std::string head = "# 규정\n" + repeat("학교 생활 규정의 일반 조항입니다.\n", 200);
  ASSERT_GT(head.size(), 3000u);
  const std::string v1 = head + "\n## 부칙\n이 규정은 2024년 3월 1일부터 시행하며 이전 규정은 폐지합니다. 세부 사항은 교무회의에서 정합니다.";
  const std::string v2 = head + "\n## 부칙\n이 규정은 2025년 3월 1일부터 시행하며 이전 규정은 폐지합니다. 세부 사항은 교무회의에서 정합니다.";
  ASSERT_EQ(simpleHash(v1), simpleHash(v2));
  auto lastText = [&] {
    return scalar<std::string>("SELECT display_text FROM rag_chunks WHERE doc_id = 'doc1' ORDER BY chunk_index DESC LIMIT 1");
  };
  services_->index.IndexDocument("doc1", "생활 규정", "pdf", v1);
  EXPECT_NE(lastText().find("2024년"), std::string::npos);
  services_->index.IndexDocument("doc1", "생활 규정", "pdf", v2);
  EXPECT_NE(lastText().find("2025년"), std::string::npos);
  EXPECT_EQ(scalar("SELECT count(*) FROM rag_fts WHERE display_text LIKE '%2024년%'"), 0);

  services_->index.IndexDocument("doc1", "생활 규정(개정)", "pdf", v2);
  EXPECT_EQ(scalar<std::string>("SELECT DISTINCT doc_title FROM rag_chunks WHERE doc_id = 'doc1'"), "생활 규정(개정)");
  EXPECT_EQ(scalar<std::string>("SELECT DISTINCT doc_title FROM rag_fts"), "생활 규정(개정)");
  services_->index.IndexDocument("doc1", "생활 규정(개정)", "hwp", v2);
  EXPECT_EQ(scalar<std::string>("SELECT DISTINCT source_type FROM rag_chunks WHERE doc_id = 'doc1'"), "hwp");
  const int64_t full = rows("rag_chunks");
  ASSERT_GT(full, 3);

  // The process ended halfway: the last chunks never got their rows.
  rag().db().with([](core::Connection& c) {
    c.exec("DELETE FROM rag_fts WHERE chunk_id = (SELECT id FROM rag_chunks WHERE doc_id = 'doc1' ORDER BY chunk_index DESC LIMIT 1)");
    c.exec("DELETE FROM rag_chunks WHERE id = (SELECT id FROM rag_chunks WHERE doc_id = 'doc1' ORDER BY chunk_index DESC LIMIT 1)");
  });
  services_->index.IndexDocument("doc1", "생활 규정(개정)", "hwp", v2);
  EXPECT_EQ(rows("rag_chunks"), full);
  EXPECT_EQ(rows("rag_fts"), full);
  // A chunk whose full-text row alone is missing is completed too.
  rag().db().with([](core::Connection& c) { c.exec("DELETE FROM rag_fts WHERE chunk_id = 'doc1_0'"); });
  services_->index.IndexDocument("doc1", "생활 규정(개정)", "hwp", v2);
  EXPECT_EQ(rows("rag_fts"), full);
  settle();
  EXPECT_EQ(wiki_->all().size(), 6u);
}

TEST_F(DocumentIndexTest, ATextWithoutChunksRunsEveryTime) {
  // Headings alone leave no text for a chunk.
  services_->index.IndexDocument("empty", "빈 공지", "text_user_uploaded", "# 공지\n## 안내\n");
  services_->index.IndexDocument("empty", "빈 공지", "text_user_uploaded", "# 공지\n## 안내\n");
  settle();
  EXPECT_EQ(allRows("rag_chunks"), 0);
  EXPECT_EQ(wiki_->all().size(), 2u);
  EXPECT_EQ(todo_.all().size(), 2u);
  EXPECT_TRUE(services_->index.GetIndexedDocIDs().is_null());
  // A short text is a chunk of its own, found and skipped the next time like any other.
  services_->index.IndexDocument("short", "짧은 공지", "text_user_uploaded", "# 공지\n내일 휴업");
  services_->index.IndexDocument("short", "짧은 공지", "text_user_uploaded", "# 공지\n내일 휴업");
  settle();
  EXPECT_EQ(scalar<std::string>("SELECT chunk_text FROM rag_chunks WHERE doc_id = 'short'"), "[공지]\n내일 휴업");
  EXPECT_EQ(wiki_->all().size(), 3u);
}

TEST_F(DocumentIndexTest, WithTheModelServerStoppedIndexingStillSucceeds) {
  models_.stop();
  services_->index.IndexDocument("doc1", "체험학습 규정", "pdf", kRules);
  settle();
  EXPECT_EQ(rows("rag_chunks"), 2);
  EXPECT_EQ(rows("rag_fts"), 2);
  EXPECT_EQ(allRows("rag_embeddings"), 0);
  for (const auto* c : rag().snapshot()->chunks) EXPECT_TRUE(c->embedding.empty());
  EXPECT_TRUE(todo_.all().empty());  // not an upload
}

TEST_F(DocumentIndexTest, DeleteRemovesOneDocumentAndKeepsTheRest) {
  services_->index.IndexDocument("doc1", "체험학습 규정", "pdf", kRules);
  services_->index.IndexDocument("doc2", "다른 규정", "pdf", kRules);
  rag().db().with([](core::Connection& c) { c.exec("INSERT INTO rag_meta VALUES ('wiki_status_doc1', 'done')"); });
  services_->index.DeleteDocumentIndex("doc1");
  services_->index.DeleteDocumentIndex("never-indexed");
  settle();
  EXPECT_EQ(rows("rag_chunks"), 0);
  EXPECT_EQ(allRows("rag_fts"), 2);
  EXPECT_EQ(allRows("rag_embeddings"), 2);
  EXPECT_EQ(rows("rag_chunks", "doc2"), 2);
  EXPECT_EQ(scalar("SELECT count(*) FROM rag_meta WHERE key = 'wiki_status_doc1'"), 1);
  EXPECT_EQ(rag().snapshot()->chunks.size(), 2u);
  EXPECT_EQ(services_->index.GetIndexedDocIDs(), base::Json::array({"doc2"}));
}

// Index and delete of one id from many threads: afterwards the rows are one run's whole set or
// none, never a mixture (duplicates, chunks without full text, vectors of removed chunks).
TEST_F(DocumentIndexTest, IndexAndDeleteOfOneIdNeverMix) {
  const std::string a = kRules;
  const std::string b = "# 방과후\n" + repeat("방과후 학교 수강 신청은 매 학기 초에 온라인으로 받습니다. ", 20);
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        if ((t + i) % 3 == 0) {
          services_->index.DeleteDocumentIndex("doc1");
        } else {
          services_->index.IndexDocument("doc1", "규정", "pdf", (t + i) % 2 ? a : b);
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  settle();
  const int64_t n = rows("rag_chunks");
  EXPECT_EQ(rows("rag_fts"), n);
  EXPECT_EQ(allRows("rag_fts"), n);
  EXPECT_LE(allRows("rag_embeddings"), n);
  EXPECT_EQ(scalar("SELECT count(DISTINCT doc_hash) FROM rag_chunks"), n ? 1 : 0);
  if (n) {
    const std::string hash = scalar<std::string>("SELECT doc_hash FROM rag_chunks LIMIT 1");
    const std::string& text = hash == simpleHash(a) ? a : b;
    EXPECT_EQ(static_cast<size_t>(n), splitMarkdownChunks(text, "규정", 400, 100).size());
  }
  EXPECT_EQ(rag().snapshot()->chunks.size(), static_cast<size_t>(n));
}


// A document of 50 sections, one chunk each.
std::string fiftySections() {
  std::string doc = "# 학사 운영\n";
  for (int i = 0; i < 50; ++i) {
    doc += "## 제" + std::to_string(i + 1) + "조\n제" + std::to_string(i + 1) +
           "조의 내용은 학교 운영위원회의 심의를 거쳐 학교장이 정하며 담임교사가 학생에게 안내한다.\n";
  }
  return doc;
}

TEST_F(DocumentIndexTest, AModelServerThatNeverAnswersCostsOneTimeOutPerDocument) {
  test_support::SilentListener silent;
  LocalEmbedder stalled(http_, ai::LocalModelServer(silent.baseUrl()));
  via_->redirect(stalled, std::chrono::seconds(1));
  const std::string doc = fiftySections();
  ASSERT_EQ(splitMarkdownChunks(doc, "학사 규정", 400, 100).size(), 50u);
  services_->index.IndexDocument("doc1", "학사 규정", "pdf", doc);
  // One request, ended by its time-out: the other 49 chunks were never sent to wait in turn.
  EXPECT_EQ(via_->calls.load(), 1);
  EXPECT_NE(via_->lastError().find("Client.Timeout exceeded"), std::string::npos) << via_->lastError();
  settle();
  EXPECT_EQ(rows("rag_chunks"), 50);
  EXPECT_EQ(rows("rag_fts"), 50);
  EXPECT_EQ(allRows("rag_embeddings"), 0);
  // The next run asks again: the server may be back.
  via_->redirect(*embedder_, std::chrono::seconds(30));
  services_->index.IndexDocument("doc1", "학사 규정", "pdf", doc + "\n부칙 없음");
  EXPECT_EQ(via_->calls.load(), 50);
}

TEST_F(DocumentIndexTest, ADatabaseThatTakesNoRowFailsWithTheStoresFailureText) {
  services_->index.IndexDocument("doc1", "체험학습 규정", "pdf", kRules);
  settle();
  // The file may not grow any more: a full disk, as SQLite reports it.
  core::test_support::fillTheDisk(rag().db());
  // Lines of 3,000 characters, never cut: every chunk needs pages the file cannot add.
  const std::string big = "# 큰 문서\n" + repeat(repeat("학교 시설 사용 규정 ", 300) + "\n", 5);
  EXPECT_EQ(test_support::errorOf([&] { services_->index.IndexDocument("doc2", "큰 문서", "pdf", big); }),
            "저장 공간이 부족하여 저장하지 못했습니다 (database or disk is full)")
      << "the records' own Korean text, as every other store write gives it";
  settle();
  EXPECT_EQ(rows("rag_chunks", "doc2"), 0);
  EXPECT_EQ(services_->index.GetIndexedDocIDs(), base::Json::array({"doc1"}));
  // Nothing queued for a text that was never stored.
  EXPECT_EQ(wiki_->all(), std::vector<std::string>{"doc1"});
}

}  // namespace
}  // namespace kestrowan::knowledge

namespace kestrowan::knowledge {
namespace {

int traceStatement(unsigned, void* ctx, void* stmt, void*) {
  static_cast<std::vector<std::string>*>(ctx)->push_back(sqlite3_sql(static_cast<sqlite3_stmt*>(stmt)));
  return 0;
}

// Changing, keeping or removing one document among many finds its full-text rows by key: no
// statement run for it reads the whole full-text table.
TEST_F(DocumentIndexTest, OneDocumentsChangesNeverScanTheFullTextTable) {
  services_->index.IndexDocument("doc1", "체험학습 규정", "pdf", kRules);
  services_->index.IndexDocument("doc2", "수학여행", "pdf", kTrip);
  settle();
  std::vector<std::string> run;
  rag().db().with([&](core::Connection& c) { sqlite3_trace_v2(c.raw(), SQLITE_TRACE_STMT, traceStatement, &run); });
  services_->index.IndexDocument("doc1", "체험학습 규정", "pdf", kRules);
  services_->index.IndexDocument("doc2", "수학여행", "pdf", kTrip + " 추가");
  services_->index.DeleteDocumentIndex("doc1");
  settle();
  rag().db().with([&](core::Connection& c) {
    sqlite3_trace_v2(c.raw(), 0, nullptr, nullptr);
    size_t touching = 0;
    for (const auto& sql : run) {
      if (sql.find("rag_fts") == std::string::npos) continue;
      ++touching;
      EXPECT_EQ(fullTextScans(c, sql), std::vector<std::string>{}) << sql;
    }
    EXPECT_GT(touching, 0u);
  });
  EXPECT_EQ(rows("rag_fts"), 0);
  EXPECT_EQ(rows("rag_fts", "doc2"), rows("rag_chunks", "doc2"));
  EXPECT_EQ(allRows("rag_fts"), rows("rag_chunks", "doc2"));
}

// A file written before the full-text rows stood at their chunks' rowids: an unchanged document
// is kept (no new vector, no reload), its rows are rewritten in line once, and both it and its
// neighbour are found and removed right.
TEST_F(DocumentIndexTest, AnOlderFilesRowsAreFoundTheOldWayOnceAndRealigned) {
  services_->index.IndexDocument("doc1", "체험학습 규정", "pdf", kRules);
  services_->index.IndexDocument("doc2", "수학여행", "pdf", kTrip);
  settle();
  rag().db().with([](core::Connection& c) {
    c.exec("DELETE FROM rag_fts");
    c.exec("INSERT INTO rag_fts (rowid, chunk_id, chunk_text, display_text, doc_title) SELECT 1000 - rowid, id, "
           "chunk_text, display_text, doc_title FROM rag_chunks");
  });
  const auto aligned = [&](const std::string& doc) {
    return rag().db().with([&](core::Connection& c) {
      auto stmt = c.prepare(kCountAlignedFtsSql);
      stmt.bindAll(doc);
      return stmt.step() ? stmt.integer(0) : -1;
    });
  };
  ASSERT_EQ(aligned("doc1"), 0);
  const size_t requests = embeddingRequests();
  const size_t reloads = rag().reloadCount();
  const auto wiki_before = wiki_->all().size();

  services_->index.IndexDocument("doc1", "체험학습 규정", "pdf", kRules);
  settle();
  EXPECT_EQ(embeddingRequests(), requests);
  EXPECT_EQ(rag().reloadCount(), reloads);
  EXPECT_EQ(wiki_->all().size(), wiki_before);
  EXPECT_EQ(aligned("doc1"), rows("rag_chunks", "doc1"));
  EXPECT_EQ(rows("rag_fts", "doc1"), rows("rag_chunks", "doc1"));
  EXPECT_EQ(allRows("rag_fts"), allRows("rag_chunks"));

  services_->index.DeleteDocumentIndex("doc2");
  settle();
  EXPECT_EQ(rows("rag_fts", "doc2"), 0);
  EXPECT_EQ(allRows("rag_fts"), rows("rag_chunks", "doc1"));
  const auto hits = services_->search.SearchKnowledge("체험학습", 5);
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits[0].DocID, "doc1");
  for (const auto& hit : services_->search.SearchKnowledge("수학여행", 5)) EXPECT_NE(hit.DocID, "doc2");
}

}  // namespace
}  // namespace kestrowan::knowledge
