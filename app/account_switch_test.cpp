// When a sign-in claims the store for another account, nothing the earlier account kept on this PC
// stays findable: its uploaded knowledge documents (with the wiki pages and triples made from
// them), its converted pages and the page files of its drafts. The school's mirrored documents stay.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "base/base64.h"
#include "documents/draft_page_names.h"
#include "documents/draft_pages_purge.h"
#include "documents/velmora_drafts.h"
#include "knowledge/account_uploads.h"
#include "knowledge/knowledge_services.h"
#include "session/session_test_support.h"
#include "tests/fakes/fake_model_server.h"

namespace kestrowan::app {
namespace {

// The `rag_chunks` count in the first test spells this id out in its SQL, so the two must change
// together.
constexpr char kUploadId[] = "local-1700000000000-abcde";
constexpr char kSchoolDocId[] = "school-doc-7";

// Runs a knowledge engine beside the session's process and registers both purges with the
// process's owner, so that one claim by another account reaches the session store, the draft page
// files and the retrieval database.
class AccountSwitchTest : public session::test_support::SessionTest {
 protected:
  AccountSwitchTest() {
    models_.embedBigrams(64);
    embedder_ = std::make_unique<knowledge::LocalEmbedder>(knowledge_http_, ai::LocalModelServer(models_.baseUrl()));
    knowledge_ = std::make_unique<knowledge::KnowledgeServices>(knowledge::KnowledgeDeps{
        knowledge_http_, [](core::Store&) { return std::shared_ptr<knowledge::WikiQueue>(); }, nullptr, embedder_.get()});
    const auto error = knowledge_->initLocalRAG();
    // EXPECT, because gtest's ASSERT macros return from the function and cannot be used in a
    // constructor. If this fails, `rag()` has no engine to dereference.
    EXPECT_FALSE(error) << *error;
    purge_ = std::make_unique<knowledge::AccountUploadsPurge>(knowledge_->slot());
    wire();
  }
  ~AccountSwitchTest() override {
    // Background indexing and reloads are waited for while the model server, the embedder and the
    // HTTP client still exist. The engine pointer is tested because a failed initialisation may
    // have left none.
    knowledge_->index.waitForBackground();
    if (auto rag = knowledge_->slot().rag()) rag->waitForReloads();
  }
  // As app/ wires it, again after each restart of the session's process.
  void wire() {
    proc().owner.addEarlierAccountPurge(draft_pages_purge_);
    proc().owner.addEarlierAccountPurge(*purge_);
  }

  core::Store& rag() { return knowledge_->slot().rag()->db(); }
  bool finds(const std::string& query, const std::string& doc_id) {
    // The search must not run against an index that is still being reloaded, or a purge could look
    // undone. Hits are then compared by document id, so a match in the other document does not
    // count.
    knowledge_->slot().rag()->waitForReloads();
    for (const auto& hit : knowledge_->search.SearchKnowledge(query, 10)) {
      if (hit.DocID == doc_id) return true;
    }
    return false;
  }
  int64_t count(core::Store& db, const std::string& sql) {
    return db.with([&](core::Connection& c) {
      auto stmt = c.prepare(sql);
      // COUNT(*) yields one row even for an empty table; -1 keeps a statement that gave no row
      // from passing as a count of 0.
      return stmt.step() ? stmt.integer(0) : -1;
    });
  }

  // A's day: an upload naming a student, a school document from the mirror, a wiki page and a
  // triple drawn from the upload, a converted page and a draft with its page file.
  void teacherADay() {
    proc().services.accounts.claimPersonalAccount("teacher.a@school.kr");
    // The student's name occurs only in this text and the field-trip word only in the next, so
    // each query in the tests points at one document.
    knowledge_->index.IndexDocument(kUploadId, "상담 메모", "text_user_uploaded", "# 상담\n김하나 학생은 수학 시간에 집중이 어렵고 모둠 활동에서 말수가 적다. 보호자와 두 차례 상담했고 다음 달에 다시 "
        "만나기로 했다.");
    knowledge_->index.IndexDocument(kSchoolDocId, "학교 규정", "file", "# 규정\n체험학습 신청서는 출발 일주일 전까지 담임교사를 거쳐 교무부로 제출하고, 결과 보고서는 다녀온 뒤 "
        "닷새 안에 낸다.");
    rag().with([](core::Connection& c) {
      // `source_doc_ids` is a JSON array held as text, here ["local-1700000000000-abcde"]; it is
      // what ties the page to the upload.
      c.exec("INSERT INTO wiki_pages (id, topic, content, source_doc_ids) VALUES ('w-a', '상담', '김하나 메모', ?)",
             std::string("[\"") + kUploadId + "\"]");
      c.exec("INSERT INTO wiki_pages (id, topic, content, source_doc_ids) VALUES ('w-s', '규정', '체험학습', ?)",
             std::string("[\"") + kSchoolDocId + "\"]");
      // A triple names no document. It leads back to the upload only through its `wiki_id`: 'w-a',
      // then that page's `source_doc_ids`.
      c.exec("INSERT INTO ontology_triples (subject, predicate, object, wiki_id) VALUES ('김하나', '어려움', '수학', 'w-a')");
      c.exec("INSERT INTO ontology_triples (subject, predicate, object, wiki_id) VALUES ('체험학습', '제출', '부서', 'w-s')");
    });
    const auto draft_dir = root() / "appdata" / "kestrowan" / "draft_images";
    std::filesystem::create_directories(draft_dir);
    draft_page_ = draft_dir / "d1_page1.webp";
    std::ofstream(draft_page_) << "webp";
    store().with([this](core::Connection& c) {
      c.exec(core::kTempConvertedPagesTableSql);
      // A same-account case keeps its rows and the session store is not emptied between cases, so
      // the next case has to write over them for the count to stay 1.
      c.exec("INSERT OR REPLACE INTO temp_converted_pages (session_id, page_idx, image_data) VALUES ('p', 0, x'00')");
      c.exec("INSERT OR REPLACE INTO local_velmora_drafts_v2 (id, title, image_paths_json) VALUES ('d1', '동의서', ?)",
             base::Json::array({draft_page_.string()}).dump());
    });
  }

  // The order of these members matters: `knowledge_` is given the HTTP client and a raw pointer to
  // the embedder, so both are declared before it and destroyed after it.
  base::HttpClient knowledge_http_;
  fakes::FakeModelServer models_;
  std::unique_ptr<knowledge::LocalEmbedder> embedder_;
  std::unique_ptr<knowledge::KnowledgeServices> knowledge_;
  documents::DraftPagesPurge draft_pages_purge_;
  std::unique_ptr<knowledge::AccountUploadsPurge> purge_;
  std::filesystem::path draft_page_;
};

TEST_F(AccountSwitchTest, AnotherAccountFindsNothingTheEarlierOneKeptOnThisPc) {
  struct Case {
    const char* what;
    const char* signs_in;
    bool restart_between;
    bool same_account;
  };
  // "Teacher.A" differs from "teacher.a" only in letter case and must count as the same account.
  // The restart cases need the owner to be remembered beyond the life of the process.
  const Case cases[] = {
      {"same account again", "teacher.a@school.kr", false, true},
      {"same account after a restart", "Teacher.A@school.kr", true, true},
      {"another account", "teacher.b@school.kr", false, false},
      {"another account after a restart", "teacher.b@school.kr", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The retrieval database lives through all four cases. The school's page 'w-s' survives each
    // of them, so without this its count could not be 1 the next time.
    rag().with([](core::Connection& conn) {
      for (const char* table : {"rag_fts", "rag_embeddings", "rag_chunks", "wiki_pages", "ontology_triples", "rag_meta"}) {
        conn.exec(std::string("DELETE FROM ") + table);
      }
    });
    // With no recorded owner, teacher A's claim starts afresh instead of being a switch from the
    // teacher B of an earlier case.
    store().with([](core::Connection& conn) { conn.exec("DELETE FROM app_settings WHERE key = 'local_data_owner'"); });
    teacherADay();
    // Without a hit before the switch, finding nothing after it would prove nothing.
    ASSERT_TRUE(finds("김하나", kUploadId));
    if (c.restart_between) {
      restart();
      wire();
    }

    proc().services.accounts.claimPersonalAccount(c.signs_in);

    // Search goes through the engine while the counts below read the tables, so what can be found
    // and what is stored are checked separately.
    EXPECT_EQ(finds("김하나", kUploadId), c.same_account);
    EXPECT_TRUE(finds("체험학습", kSchoolDocId)) << "the school's document stays";
    // Only presence is checked, since the number of chunks depends on how the text is split.
    EXPECT_EQ(count(rag(), "SELECT COUNT(*) FROM rag_chunks WHERE doc_id = 'local-1700000000000-abcde'") > 0, c.same_account);
    EXPECT_EQ(count(rag(), "SELECT COUNT(*) FROM wiki_pages WHERE id = 'w-a'"), c.same_account ? 1 : 0);
    EXPECT_EQ(count(rag(), "SELECT COUNT(*) FROM wiki_pages WHERE id = 'w-s'"), 1);
    EXPECT_EQ(count(rag(), "SELECT COUNT(*) FROM ontology_triples WHERE wiki_id = 'w-a'"), c.same_account ? 1 : 0);
    EXPECT_EQ(count(rag(), "SELECT COUNT(*) FROM ontology_triples WHERE wiki_id = 'w-s'"), 1);
    EXPECT_EQ(count(store(), "SELECT COUNT(*) FROM temp_converted_pages"), c.same_account ? 1 : 0);
    EXPECT_EQ(std::filesystem::exists(draft_page_), c.same_account);
  }
}

// The page files of the earlier teacher's drafts, saved as the page saves them (a draft saved
// twice, another once) and one listed in the form earlier versions wrote, leave the folder with
// the rows, whether the next teacher signs in at a school server or with a personal account;
// the same teacher signing in again keeps every one.
TEST_F(AccountSwitchTest, TheEarlierTeachersDraftPagesLeaveWithTheirDrafts) {
  const std::filesystem::path folder = root() / "appdata" / "kestrowan" / "draft_images";
  const auto pageFiles = [&] {
    std::vector<std::string> names;
    std::error_code ec;
    // The error-code forms make a missing folder an empty list instead of an exception. Names are
    // sorted afterwards because directory order is unspecified.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (documents::readDraftPageName(name)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  session::LoginResult school_a;
  school_a.user_id = "17";
  school_a.school_name = "케스트로완초등학교";
  // Both teachers belong to the same school, so the school's name alone cannot tell the accounts
  // apart. In the same-account case below, the phone number differs only in its hyphens.
  session::LoginResult school_b = school_a;
  school_b.user_id = "18";

  struct Case {
    const char* what;
    std::function<void()> a_signs_in;
    std::function<void()> next_signs_in;
    bool same_account;
  };
  // The lambdas below keep this reference, so the process must not be restarted while the cases
  // run.
  auto& accounts = proc().services.accounts;
  const Case cases[] = {
      {"personal, another account", [&] { accounts.claimPersonalAccount("teacher.a@school.kr"); },
       [&] { accounts.claimPersonalAccount("teacher.b@school.kr"); }, false},
      {"personal, the same account", [&] { accounts.claimPersonalAccount("teacher.a@school.kr"); },
       [&] { accounts.claimPersonalAccount("Teacher.A@school.kr"); }, true},
      {"school, another account", [&] { accounts.claimSchoolAccount(school_a, "010-1111-2222"); },
       [&] { accounts.claimSchoolAccount(school_b, "010-3333-4444"); }, false},
      {"school, the same account", [&] { accounts.claimSchoolAccount(school_a, "010-1111-2222"); },
       [&] { accounts.claimSchoolAccount(school_a, "01011112222"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store().with([](core::Connection& conn) { conn.exec("DELETE FROM app_settings WHERE key = 'local_data_owner'"); });
    c.a_signs_in();

    documents::LocalDrafts drafts(proc().secure);
    const std::string page = base::base64Encode("RIFF....WEBPVP8 ");
    const std::string consent = drafts.SaveLocalVelmoraDraft("", "동의서", "[]", "[]", "[]", "동의서.pdf", {page, page});
    // Saving under the returned id replaces the draft's pages: 3 files remain, not 2 + 3. With 1
    // from the other draft and 1 written by hand, the folder holds 5.
    drafts.SaveLocalVelmoraDraft(consent, "동의서", "[]", "[]", "[]", "동의서.pdf", {page, page, page});
    drafts.SaveLocalVelmoraDraft("", "안내", "[]", "[]", "[]", "안내.pdf", {page});
    const std::filesystem::path earlier = folder / "old1_page1.webp";
    std::ofstream(earlier) << "webp";
    store().with([&](core::Connection& conn) {
      conn.exec("INSERT OR REPLACE INTO local_velmora_drafts_v2 (id, title, image_paths_json) VALUES ('old1', '예전', ?)",
                base::Json::array({earlier.string()}).dump());
    });
    const std::vector<std::string> before = pageFiles();
    ASSERT_EQ(before.size(), 5u) << "three pages of the second save, one of the other draft, the earlier one";

    c.next_signs_in();

    // The names are compared, not just their number, so a file renamed or swapped for the same
    // teacher would show.
    EXPECT_EQ(pageFiles(), c.same_account ? before : std::vector<std::string>{});
    if (!c.same_account) {
      EXPECT_TRUE(drafts.GetLocalVelmoraDrafts().empty());
    }
    // The cases share one store and folder, and the next expects exactly 5 files, so the drafts a
    // same-account case kept must go along with their pages. After a switch this id is already
    // gone, and deleting it must do no harm.
    drafts.DeleteLocalVelmoraDraft(consent);
    for (const auto& item : drafts.GetLocalVelmoraDrafts()) drafts.DeleteLocalVelmoraDraft(item.id);
  }
}

}  // namespace
}  // namespace kestrowan::app
