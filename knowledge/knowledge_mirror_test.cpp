/*
 * Runs the mirror against a fake school server, a fake opener and a store file under the test's
 * own root folder. A typical test syncs a JSON list, waits for the background job, then compares
 * rows, folder entries, requests and log lines. The wait matters because downloads run apart from
 * the call, and their results would otherwise be read too early. The fixture keeps one mirror per
 * test, so a second sync meets the rows and files left by the first.
 */
#include "knowledge/knowledge_mirror.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "core/op_error.h"
#include "core/test_stores.h"
#include "knowledge/knowledge_files.h"
#include "knowledge/knowledge_test_support.h"
#include "tests/fakes/fake_peer.h"
#include "tests/fakes/log_lines.h"

namespace kestrowan::knowledge {
namespace {

using test_support::errorOf;

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Builds one element of the server's list. The key "extra" is unknown to the parser, so syncs
// built on this helper also check that such keys are ignored.
base::Json doc(const std::string& id, const std::string& file_url, const std::string& original = "",
               const std::string& created_at = "2025-03-02T09:00:00Z") {
  return base::Json{{"id", id},
                    {"title", "문서 " + id},
                    {"source_type", "file"},
                    {"original_filename", original},
                    {"file_url", file_url},
                    {"markdown_content", "# " + id},
                    {"created_at", created_at},
                    {"extra", 1}};
}

// A file that cannot be opened reads as an empty string, so the comparison fails without an
// exception.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Makes the parent folders as well, so a test can place files before the mirror has created its
// own folder.
void touch(const fs::path& p, const std::string& text = "x") {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

class KnowledgeMirrorTest : public test_support::KnowledgeTest {
 protected:
  KnowledgeMirrorTest() {
    // The store has to be published before the first sync, which throws without one.
    secure_.publishStore(std::shared_ptr<core::Store>(core::test_support::openWithSchema(root() / "secure_local.db")));
    start();
    mirror_ = std::make_unique<KnowledgeMirror>(
        KnowledgeMirrorDeps{secure_, http_, opener_, services_->index, dir_, std::chrono::milliseconds(3000)});
  }
  // The mirror holds references to the store, opener and index, so it is destroyed ahead of them.
  ~KnowledgeMirrorTest() override { mirror_.reset(); }

  void sync(const base::Json& docs, const std::string& token = "tok-1") {
    // The downloader must drop the slash added here before it appends the path.
    mirror_->SyncKnowledge(base::dumpJson(docs), school_.baseUrl() + "/", token);
    mirror_->waitForDownloads();
  }
  std::vector<std::string> ids() {
    std::vector<std::string> out;
    for (const auto& d : mirror_->GetLocalKnowledge()) out.push_back(d.id);
    return out;
  }
  std::vector<std::string> folderEntries() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before tests compare them.
    std::sort(out.begin(), out.end());
    return out;
  }

  core::SecureStore secure_;
  fakes::FakePeer school_;
  platform::FakeOpener opener_;
  fs::path dir_ = root() / "bin" / kKnowledgeFilesFolder;
  std::unique_ptr<KnowledgeMirror> mirror_;
};

TEST_F(KnowledgeMirrorTest, SyncStoresTheListAndFetchesTheFileUnderItsEncodedName) {
  school_.route("GET", "/uploads/kb/학교 규정.pdf", fakes::replyWith(200, "%PDF-1.7 규정", "application/pdf"));
  base::Json older = doc("7", "", "");
  older["user"] = {{"name", "김교사"}, {"grade", 3}, {"class_num", 2}};
  older["created_at"] = "2025-01-01T00:00:00Z";
  fakes::LogLines log;
  // The older document is sent first but expected second, which checks the order by created_at. It
  // has no file_url, so two documents lead to one request.
  sync(base::Json::array({older, doc("12", "uploads/kb/학교 규정.pdf", "학교 규정.pdf")}));

  const auto docs = mirror_->GetLocalKnowledge();
  ASSERT_EQ(docs.size(), 2u);
  // The document came without a user, so that key is left out of the text.
  EXPECT_EQ(base::dumpJson(base::Json(docs[0])),
            R"({"id":"12","title":"문서 12","source_type":"file","original_filename":"학교 규정.pdf",)"
            R"("file_url":"uploads/kb/학교 규정.pdf","markdown_content":"# 12","created_at":"2025-03-02T09:00:00Z"})");
  ASSERT_TRUE(docs[1].user);
  EXPECT_EQ(base::dumpJson(base::Json(*docs[1].user)), R"({"name":"김교사","grade":3,"class_num":2})");

  const auto requests = school_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/uploads/kb/%ED%95%99%EA%B5%90%20%EA%B7%9C%EC%A0%95.pdf");
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer tok-1");
  EXPECT_EQ(slurp(dir_ / "12.pdf"), "%PDF-1.7 규정");
  // The school's documents may name students: the teacher's alone.
  EXPECT_EQ(fs::status(dir_ / "12.pdf").permissions(), fs::perms(0600));
  EXPECT_EQ(fs::status(dir_).permissions(), fs::perms(0700));
  // A single entry also shows that no temporary file was left behind.
  EXPECT_EQ(folderEntries(), std::vector<std::string>{"12.pdf"});
  EXPECT_TRUE(log.has("[SyncKnowledge] Starting background file download to directory: " + dir_.string()));
  EXPECT_TRUE(log.has("[SyncKnowledge] Successfully downloaded: " + (dir_ / "12.pdf").string()));
  EXPECT_TRUE(log.has("[SyncKnowledge] Background sync completed."));

  // Files are never fetched twice; without a token no header goes.
  school_.clearLog();
  sync(base::Json::array({doc("12", "uploads/kb/학교 규정.pdf", "학교 규정.pdf"), doc("13", "/f/13", "x.hwp")}), "");
  ASSERT_EQ(school_.requests().size(), 1u);
  EXPECT_EQ(school_.requests()[0].path, "/f/13");
  EXPECT_EQ(school_.requests()[0].header("Authorization"), "");
  EXPECT_EQ(ids(), (std::vector<std::string>{"12", "13"}));
}

TEST_F(KnowledgeMirrorTest, AFailedReplacementKeepsTheRowsAndStartsNoDownload) {
  sync(base::Json::array({doc("1", "")}));
  fakes::LogLines log;
  // The repeated id fails at the second insert, after the old rows were deleted and one new row
  // was added. Finding "1" still there afterwards proves the rollback.
  EXPECT_THAT(errorOf([&] { sync(base::Json::array({doc("2", "/f/2"), doc("2", "/f/2")})); }),
              HasSubstr("UNIQUE constraint failed"));
  // The numeric id is refused while parsing, before the store is touched; the next line does the
  // same with broken JSON.
  EXPECT_FALSE(errorOf([&] { sync(base::Json::parse(R"([{"id": 5}])")); }).empty());
  EXPECT_FALSE(errorOf([&] { mirror_->SyncKnowledge("[{", "", ""); }).empty());
  mirror_->waitForDownloads();
  EXPECT_EQ(ids(), std::vector<std::string>{"1"});
  EXPECT_TRUE(school_.requests().empty());
  EXPECT_TRUE(log.lines().empty());

  // An empty list empties the mirror; its downloader only starts and ends.
  sync(base::Json::array());
  EXPECT_TRUE(ids().empty());
  // The two lines are the start and the completion of a job without documents.
  EXPECT_EQ(log.lines().size(), 2u);
}

TEST_F(KnowledgeMirrorTest, ARefusedOrCutDownloadLeavesNoFileAndIsTriedAgain) {
  // The first request gets a 404 and the next one the file, so the second sync shows that a
  // failure is not remembered.
  school_.routeSequence("GET", "/f/1", {fakes::replyWith(404, "{}"), fakes::replyWith(200, "whole")});
  fakes::FakeReply cut;
  cut.chunks = {"first half of the file ", "and more"};
  cut.cut_off = true;
  school_.route("GET", "/f/2", cut);
  const auto docs = base::Json::array({doc("1", "/f/1", "a.pdf"), doc("2", "/f/2", "b.pdf")});
  fakes::LogLines log;
  sync(docs);
  // Neither the 404 nor the bytes received before the cut may leave an entry, not even a temporary
  // one.
  EXPECT_TRUE(folderEntries().empty());
  EXPECT_TRUE(log.has("[SyncKnowledge] Download HTTP 404 for 'a.pdf'"));
  bool copy_failed = false;
  // Only the beginning of the line is compared, because the reason that follows comes from the
  // HTTP client.
  for (const auto& l : log.lines()) copy_failed |= l.rfind("[SyncKnowledge] Could not copy body '" + (dir_ / "2.pdf").string() + "'", 0) == 0;
  EXPECT_TRUE(copy_failed);

  sync(docs);
  // Document 2 is cut off again on the second try, so only the first file appears.
  EXPECT_EQ(folderEntries(), std::vector<std::string>{"1.pdf"});
  EXPECT_EQ(slurp(dir_ / "1.pdf"), "whole");
}

TEST_F(KnowledgeMirrorTest, DeleteRemovesTheRowTheIndexAndOnlyItsOwnFiles) {
  sync(base::Json::array({doc("1", ""), doc("12", "")}));
  services_->index.IndexDocument("1", "문서 1", "file", "# 체험학습\n신청은 출발 7일 전까지 합니다.");
  // "1.pdf" and "1" belong to document 1. The others only begin with the same digit, and
  // "1.tar.gz" splits at its last dot into "1.tar".
  for (const char* name : {"1.pdf", "1", "12.pdf", "1.tar.gz", "10.hwp"}) touch(dir_ / name);

  mirror_->DeleteLocalKnowledge("1");
  EXPECT_EQ(ids(), std::vector<std::string>{"12"});
  // Document 1 was the only one indexed, and an index without documents answers null.
  EXPECT_TRUE(services_->index.GetIndexedDocIDs().is_null());
  EXPECT_EQ(folderEntries(), (std::vector<std::string>{"1.tar.gz", "10.hwp", "12.pdf"}));

  // Deleting what is not there is no error.
  mirror_->DeleteLocalKnowledge("nothing");
}

TEST_F(KnowledgeMirrorTest, IdsAndExtensionsThatLeaveTheFolderTouchNoFile) {
  // Seven pairs carry a bad id; the last has a good id and a NUL in its extension. The lengths 3
  // and 6 keep the NUL and the letters after it in the strings.
  const std::vector<std::pair<std::string, std::string>> unsafe = {
      {"", "a.pdf"},   {".", "a.pdf"}, {"..", "a.pdf"}, {"../x", "a.pdf"}, {"sub/x", "a.pdf"},
      {"..\\x", "a.pdf"}, {std::string("x\0y", 3), "a.pdf"}, {"9", std::string("a.p\0df", 6)},
  };
  base::Json docs = base::Json::array();
  for (size_t i = 0; i < unsafe.size(); ++i) {
    base::Json d = doc(unsafe[i].first, "/f/x", unsafe[i].second);
    d["created_at"] = std::to_string(i);
    docs.push_back(d);
  }
  school_.route("GET", "/f/x", fakes::replyWith(200, "payload"));
  // This is where "../x" with ".pdf" would land, so its unchanged text shows that nothing was
  // written or removed there.
  touch(dir_.parent_path() / "x.pdf", "outside");
  sync(docs);
  EXPECT_TRUE(school_.requests().empty());
  // The listing works because the downloader creates the folder when it starts, even if it then
  // fetches nothing.
  EXPECT_TRUE(folderEntries().empty());
  EXPECT_EQ(slurp(dir_.parent_path() / "x.pdf"), "outside");

  for (const auto& [id, name] : unsafe) {
    EXPECT_EQ(errorOf([&] { mirror_->OpenLocalKnowledgeFile(id, name); }), kNoLocalFile) << id;
    // The row is deleted even for such an id and only the file removal is skipped, which is why
    // the mirror ends up empty.
    mirror_->DeleteLocalKnowledge(id);
  }
  EXPECT_TRUE(opener_.opened().empty());
  EXPECT_TRUE(ids().empty());
  EXPECT_EQ(slurp(dir_.parent_path() / "x.pdf"), "outside");
  // An id of "" or "." joined to the folder names the folder itself, so its survival is checked
  // too.
  EXPECT_TRUE(fs::exists(dir_));
}

TEST_F(KnowledgeMirrorTest, OpenHandsTheExactPathToTheOpenerForDocumentsAndPicturesOnly) {
  EXPECT_EQ(errorOf([&] { mirror_->OpenLocalKnowledgeFile("5", "규정.pdf"); }), kNoLocalFile);

  // The extension keeps its case, so "규정.PDF" leads to "5.PDF" and not to "5.pdf".
  touch(dir_ / "5.PDF");
  mirror_->OpenLocalKnowledgeFile("5", "규정.PDF");
  // A bare-id file from an earlier version gets its extension first.
  touch(dir_ / "6");
  // The name has no dot and no mention of pdf, so the extension falls back to ".hwp" and the file
  // becomes "6.hwp".
  mirror_->OpenLocalKnowledgeFile("6", "양식");
  EXPECT_EQ(opener_.opened(), (std::vector<std::string>{(dir_ / "5.PDF").string(), (dir_ / "6.hwp").string()}));
  EXPECT_FALSE(fs::exists(dir_ / "6"));

  for (const char* ext : {".exe", ".sh", ".desktop", ".AppImage", ".bat", ".html", ".jar"}) {
    // The file is really there, so the error must come from its type and not from its absence.
    touch(dir_ / (std::string("7") + ext));
    EXPECT_EQ(errorOf([&] { mirror_->OpenLocalKnowledgeFile("7", std::string("setup") + ext); }),
              std::string(kUnsafeFileType) + ext);
  }
  for (const char* ext : {".docx", ".PNG", ".jpeg", ".gif", ".hwpx", ".xlsx"}) {
    touch(dir_ / (std::string("8") + ext));
    EXPECT_EQ(errorOf([&] { mirror_->OpenLocalKnowledgeFile("8", std::string("f") + ext); }), "") << ext;
  }
  // Two opens before the loops and six in the last one make eight; the seven refused types added
  // none.
  EXPECT_EQ(opener_.opened().size(), 8u);

  // The opener's own error text reaches the caller unchanged.
  opener_.failWith("xdg-open: not found");
  EXPECT_EQ(errorOf([&] { mirror_->OpenLocalKnowledgeFile("5", "규정.PDF"); }), "xdg-open: not found");
}

TEST_F(KnowledgeMirrorTest, WithoutTheStoreTheOperationsSayHowTheyStand) {
  core::SecureStore none;
  // This second mirror gets a store holder with nothing published in it. The two operations that
  // change data throw, while reading answers with an empty list.
  KnowledgeMirror bare(KnowledgeMirrorDeps{none, http_, opener_, services_->index, dir_});
  EXPECT_EQ(errorOf([&] { bare.SyncKnowledge("[]", "", ""); }), kLocalDBNotInit);
  EXPECT_EQ(errorOf([&] { bare.DeleteLocalKnowledge("1"); }), kLocalDBNotInit);
  EXPECT_TRUE(bare.GetLocalKnowledge().empty());
}

}  // namespace
}  // namespace kestrowan::knowledge
