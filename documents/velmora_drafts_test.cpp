/*
 * Runs the draft calls against a real store and real page files under a temporary profile, and
 * checks the row and the folder against each other. The save helper encodes raw pages and returns
 * the id, pagesOf reads the row and decodes its pages, and filesInDir shows what is really on
 * disk. Page files are named by id, save counter and page number, as in id_v2_page1.webp, so a
 * resave writes beside the earlier pages until the row switches over. The failure tests therefore
 * save once, break something, save again, and expect the first version in both places.
 */
#include "documents/velmora_drafts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>

#include "base/base64.h"
#include "base/test_file_limit.h"
#include "core/backup_copy.h"
#include "core/local_wipe.h"
#include "core/op_error.h"
#include "core/secure_paths.h"
#include "core/test_stores.h"
#include "documents/store_test_support.h"

namespace kestrowan::documents {
namespace {

namespace fs = std::filesystem;

using testing::errorOf;

// Reads in binary so the bytes compare exactly; a file that cannot be opened gives an empty
// string.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The save takes its pages as base64 text. Kept apart from save() so a test can append a malformed
// entry to a valid list.
std::vector<std::string> encoded(const std::vector<std::string>& pages) {
  std::vector<std::string> out;
  for (const auto& p : pages) out.push_back(base::base64Encode(p));
  return out;
}

// The drafts object keeps a reference to the fixture's secure store, not to the database inside
// it, so a test can publish another database and go on with the same object.
class LocalDraftsTest : public testing::StoreTest {
 protected:
  // Spelled out here instead of asking draftImagesDir(), so a change of location fails the tests.
  fs::path dir() const { return root() / "appdata" / "kestrowan" / "draft_images"; }
  // An empty id asks for a new draft, and the id returned is the one to use afterwards. The fixed
  // fields text is compared literally by other tests, so change it there too.
  std::string save(const std::string& id, const std::vector<std::string>& pages, const std::string& title = "가정통신문") {
    return drafts_.SaveLocalVelmoraDraft(id, title, R"([{"id":"f1"}])", R"([{"points":[]}])", R"(["u1"])", "plan.pdf",
                                         encoded(pages));
  }
  std::vector<std::string> listedIds() {
    std::vector<std::string> ids;
    for (const auto& d : drafts_.GetLocalVelmoraDrafts()) ids.push_back(d.id);
    return ids;
  }
  // No page list and an empty one both come back as an empty vector; a test that must tell them
  // apart looks at the record itself.
  std::vector<std::string> pagesOf(const std::string& id) {
    const auto meta = drafts_.GetLocalVelmoraDraft(id);
    std::vector<std::string> pages;
    if (meta.page_images_base64) {
      for (const auto& p : *meta.page_images_base64) pages.push_back(*base::base64Decode(p));
    }
    return pages;
  }
  // Sorted because directory iteration has no set order. The folder must exist already, or the
  // iterator throws.
  std::vector<std::string> filesInDir() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  LocalDrafts drafts_{secure_};
};

// A new draft gets a fresh UUID and page files named after it; saving it again under that id
// rewrites the pages, replaces the row and lists it first, even within the same second.
TEST_F(LocalDraftsTest, SavesRewritesAndListsNewestFirst) {
  // The explicit length of 9 keeps the zero byte and what follows it; without it the string would
  // stop at "two".
  const std::string a = save("", {"page-one", std::string("two\0bytes", 9)});
  // The version 4 form: the third group starts with 4, the fourth with 8, 9, a or b, all in lower
  // case.
  EXPECT_TRUE(std::regex_match(a, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"))) << a;
  EXPECT_EQ(filesInDir(), (std::vector<std::string>{a + "_v1_page1.webp", a + "_v1_page2.webp"}));
  // Only the owner may enter the folder or read a page. The modes are compared exactly, so one
  // extra bit for group or others fails.
  EXPECT_EQ(fs::status(dir()).permissions(), fs::perms(0700));
  EXPECT_EQ(fs::status(dir() / (a + "_v1_page1.webp")).permissions(), fs::perms(0600));
  const std::string b = save("", {"b"}, "두 번째");
  EXPECT_EQ(listedIds(), (std::vector<std::string>{b, a}));

  EXPECT_EQ(save(a, {"new-one", "new-two"}, "고친 제목"), a);
  EXPECT_EQ(listedIds(), (std::vector<std::string>{a, b}));
  EXPECT_EQ(pagesOf(a), (std::vector<std::string>{"new-one", "new-two"}));
  // The ids are random, so either may sort first; the expected names need the same sort as
  // filesInDir().
  std::vector<std::string> files = {a + "_v2_page1.webp", a + "_v2_page2.webp", b + "_v1_page1.webp"};
  std::sort(files.begin(), files.end());
  EXPECT_EQ(filesInDir(), files);

  const LocalDraftMeta meta = drafts_.GetLocalVelmoraDraft(a);
  EXPECT_EQ(meta.title, "고친 제목");
  EXPECT_EQ(meta.fields_json, R"([{"id":"f1"}])");
  EXPECT_EQ(meta.strokes_json, R"([{"points":[]}])");
  EXPECT_EQ(meta.target_users_json, R"(["u1"])");
  EXPECT_EQ(meta.original_file_name, "plan.pdf");
  // The time is UTC in whole seconds, so quick saves can share one value and this text alone
  // cannot settle their order.
  EXPECT_TRUE(std::regex_match(meta.updated_at, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"))) << meta.updated_at;
  const auto items = drafts_.GetLocalVelmoraDrafts();
  // Pins the exact JSON the page receives: keys in the order the record lists them, and
  // fields_json as an escaped string, not as a nested array.
  EXPECT_EQ(base::dumpJson(base::Json(items[0])), R"({"id":")" + a + R"(","title":"고친 제목","fields_json":"[{\"id\":\"f1\"}]","updated_at":")" +
                                                      meta.updated_at + R"("})");
}

// A failing page leaves the draft exactly as it was: its row and its earlier page files.
TEST_F(LocalDraftsTest, AFailedResaveKeepsTheEarlierDraftWhole) {
  const std::string id = save("", {"old-1", "old-2"}, "원래 제목");
  std::vector<std::string> pages = encoded({"new-1"});
  // The first page is valid and the second is not, so the failure comes at index 1, which the
  // message counts as page 2. The file check below shows that nothing of page 1 stays behind
  // either.
  pages.push_back("@@not base64@@");
  EXPECT_EQ(errorOf([&] { drafts_.SaveLocalVelmoraDraft(id, "새 제목", "[]", "[]", "[]", "", pages); }),
            "base64 디코딩 실패 (페이지 2): illegal base64 data");
  EXPECT_EQ(pagesOf(id), (std::vector<std::string>{"old-1", "old-2"}));
  EXPECT_EQ(drafts_.GetLocalVelmoraDraft(id).title, "원래 제목");
  EXPECT_EQ(filesInDir(), (std::vector<std::string>{id + "_v1_page1.webp", id + "_v1_page2.webp"})) << "no file left";
}

// The row's commit is the one switch between the earlier pages and the new: a store that refuses
// the write, by a failing statement or a full disk, leaves the earlier fields and page bytes.
TEST_F(LocalDraftsTest, ARefusedCommitKeepsTheEarlierPages) {
  // Both cases carry SQLite's full-disk wording, but only the truly full store gets the Korean
  // advice, so the words alone do not bring it. The trigger refuses updates and not inserts, so it
  // depends on a resave updating the existing row.
  const std::vector<std::pair<std::string, std::function<void()>>> failures = {
      {"로컬 DB 저장 실패: database or disk is full",
       [&] {
         secure_.store()->with([](core::Connection& c) {
           c.exec("CREATE TRIGGER refuse BEFORE UPDATE ON local_velmora_drafts_v2 "
                  "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
         });
       }},
      {"로컬 DB 저장 실패: 저장 공간이 부족하여 저장하지 못했습니다 (database or disk is full)",
       [&] { core::test_support::fillTheDisk(*secure_.store()); }},
  };
  int store_number = 0;
  for (const auto& [message, fail] : failures) {
    SCOPED_TRACE(message);
    // Each case gets its own database, since the trigger or the filled store would spoil the next
    // one.
    const fs::path store = root() / ("store" + std::to_string(++store_number) + ".db");
    secure_.publishStore(std::shared_ptr<core::Store>(core::test_support::openWithSchema(store)));
    // The earlier case's pages belong to a draft the new database does not know, and would show up
    // in the file list below.
    fs::remove_all(dir());
    const std::string id = save("", {"old-1", "old-2"}, "원래 제목");
    // Comes after the first save, which has to succeed to give the resave something to preserve.
    fail();
    // 65,536 characters do not fit in the slack of an ordinary database page, so the write has to
    // ask for more room.
    const std::string big_fields(64 * 1024, 'f');
    EXPECT_EQ(errorOf([&] {
                drafts_.SaveLocalVelmoraDraft(id, "새 제목", big_fields, "[]", "[]", "", encoded({"new-1", "new-2"}));
              }),
              message);
    const LocalDraftMeta meta = drafts_.GetLocalVelmoraDraft(id);
    EXPECT_EQ(meta.title, "원래 제목");
    EXPECT_EQ(meta.fields_json, R"([{"id":"f1"}])");
    EXPECT_EQ(pagesOf(id), (std::vector<std::string>{"old-1", "old-2"}));
    EXPECT_EQ(filesInDir(), (std::vector<std::string>{id + "_v1_page1.webp", id + "_v1_page2.webp"}));
  }
}

// A disk with no room for the pages says so in the store's words, without the folder's path.
TEST_F(LocalDraftsTest, APageThatFindsNoRoomSaysTheDiskIsFull) {
  const std::string id = save("", {"old"});
  {
    // Four bytes is less than the new page needs. The limit ends with this block, before the
    // checks read the draft back.
    base::test_support::ScopedFileSizeLimit full(4);
    EXPECT_EQ(errorOf([&] { save(id, {"a page longer than four bytes"}); }),
              "파일 저장 쓰기 실패 (페이지 1): 저장 공간이 부족하여 저장하지 못했습니다");
  }
  EXPECT_EQ(pagesOf(id), (std::vector<std::string>{"old"}));
  EXPECT_EQ(filesInDir(), (std::vector<std::string>{id + "_v1_page1.webp"}));
}

// Files no row lists, from a crash between the pages and the row, go at the next start; listed
// pages and other files stay.
TEST_F(LocalDraftsTest, TheStartRemovesPagesNoDraftLists) {
  const std::string id = save("", {"kept"});
  // Carries the id of a living draft with a counter its row does not list, so matching by id alone
  // would wrongly keep it. The next file stands for a write cut off under its temporary name.
  std::ofstream(dir() / (id + "_v7_page1.webp")) << "orphan";
  std::ofstream(dir() / "gone_page1.webp.tmp-123") << "orphan";
  std::ofstream(dir() / "notes.txt") << "not a page";
  drafts_.removeUnlistedPages();
  EXPECT_EQ(filesInDir(), (std::vector<std::string>{id + "_v1_page1.webp", "notes.txt"}));
  EXPECT_EQ(pagesOf(id), (std::vector<std::string>{"kept"}));
  // The save after v1 is v2, not v8: the removed v7 file has no say in the numbering.
  save(id, {"next"});
  EXPECT_EQ(filesInDir(), (std::vector<std::string>{id + "_v2_page1.webp", "notes.txt"})) << "the counter goes on";
}

// The new page is a v2 file, so all three v1 files go, not just pages 2 and 3. The second draft
// shows that the removal stays within the saved id.
TEST_F(LocalDraftsTest, AShorterSaveRemovesThePagesItNoLongerLists) {
  const std::string id = save("", {"1", "2", "3"});
  const std::string other = save("", {"x"});
  save(id, {"only"});
  EXPECT_EQ(pagesOf(id), (std::vector<std::string>{"only"}));
  std::vector<std::string> expected = {id + "_v2_page1.webp", other + "_v1_page1.webp"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(filesInDir(), expected);
}

// Pages that are missing, by hand or by design, never keep a draft from opening.
TEST_F(LocalDraftsTest, MissingPagesAreLeftOut) {
  // A draft saved without pages stores the JSON text null, not an empty array, and reads back as
  // null.
  const std::string none = save("", {});
  const auto raw = core::test_support::countRows(*secure_.store(), "local_velmora_drafts_v2");
  EXPECT_EQ(raw, 1);
  secure_.store()->with([&](core::Connection& c) {
    core::Statement s = c.prepare("SELECT image_paths_json FROM local_velmora_drafts_v2 WHERE id = ?");
    s.bindAll(none);
    ASSERT_TRUE(s.step());
    EXPECT_EQ(s.text(0), "null");
  });
  EXPECT_EQ(base::Json(drafts_.GetLocalVelmoraDraft(none))["page_images_base64"], nullptr);

  const std::string three = save("", {"p1", "p2", "p3"});
  // The gap closes without a mark: pages 1 and 3 come back in order as a list of two.
  fs::remove(dir() / (three + "_v1_page2.webp"));
  EXPECT_EQ(pagesOf(three), (std::vector<std::string>{"p1", "p3"}));

  EXPECT_EQ(errorOf([&] { drafts_.GetLocalVelmoraDraft("없는-초안"); }), "초안 문서 조회 실패: sql: no rows in result set");
}

// Deleting an id that was never saved is no error, unlike loading one.
TEST_F(LocalDraftsTest, DeleteRemovesRowAndFiles) {
  const std::string id = save("", {"1", "2"});
  drafts_.DeleteLocalVelmoraDraft(id);
  EXPECT_TRUE(drafts_.GetLocalVelmoraDrafts().empty());
  EXPECT_TRUE(fs::is_empty(dir()));
  EXPECT_EQ(errorOf([&] { drafts_.DeleteLocalVelmoraDraft("never-saved"); }), "<no error>");
}

// An id that is not one file-name part is refused before any file is written.
TEST_F(LocalDraftsTest, UnsafeIdsAreRefused) {
  // The explicit length of 3 keeps the zero byte inside the id; as a plain literal it would be
  // just "a", which is acceptable.
  const std::vector<std::string> ids = {"../escape", "a/b", "a\\b", ".", "..", ".hidden", std::string("a\0b", 3), "x\n"};
  for (const std::string& id : ids) {
    SCOPED_TRACE(id);
    EXPECT_EQ(errorOf([&] { save(id, {"p"}); }), kDraftIdUnsafe);
  }
  EXPECT_FALSE(fs::exists(root() / "appdata" / "kestrowan" / "escape_page1.webp"));
  // Letters outside ASCII are allowed, since the rule excludes certain characters instead of
  // listing permitted ones.
  EXPECT_TRUE(draftIdIsSafe("draft-2024_가정통신문"));
}

// Here the reads throw as well, so a missing store is not mistaken for an empty list of drafts.
TEST_F(LocalDraftsTest, WithoutAStoreEveryOperationSaysSo) {
  core::SecureStore none;
  LocalDrafts drafts(none);
  EXPECT_EQ(errorOf([&] { drafts.SaveLocalVelmoraDraft("", "t", "[]", "[]", "[]", "", {}); }), "로컬 DB 미초기화");
  EXPECT_EQ(errorOf([&] { drafts.GetLocalVelmoraDrafts(); }), "로컬 DB 미초기화");
  EXPECT_EQ(errorOf([&] { drafts.GetLocalVelmoraDraft("x"); }), "로컬 DB 미초기화");
  EXPECT_EQ(errorOf([&] { drafts.DeleteLocalVelmoraDraft("x"); }), "로컬 DB 미초기화");
}

// The wipe clears the table without touching the folder, which leaves the page as a file no row
// lists.
TEST_F(LocalDraftsTest, TheWipeEmptiesTheRowsAndKeepsThePageFiles) {
  const std::string id = save("", {"kept"});
  core::BackupCopy backup(secure_, core::makeStorePaths(root(), root() / "backup"));
  core::LocalWipe(secure_, backup).ClearAllLocalData();
  EXPECT_TRUE(drafts_.GetLocalVelmoraDrafts().empty());
  EXPECT_EQ(readFile(dir() / (id + "_v1_page1.webp")), "kept");
}

// Only the start of the message is compared, because the rest depends on the temporary path; rfind
// from position 0 can match nowhere else.
TEST_F(LocalDraftsTest, AFolderThatCannotBeMadeIsReported) {
  std::ofstream(root() / "appdata" / "kestrowan").close();  // a file where the folder belongs
  EXPECT_EQ(errorOf([&] { save("", {"p"}); }).rfind("임시 폴더 관리 오류: mkdir ", 0), 0u);
}

// An empty APPDATA counts as none, and the folder then goes below .kestrowan in HOME. The process
// id in the name keeps parallel runs apart.
TEST(DraftImagesDirTest, FollowsAppdataElseTheHomeFolder) {
  kestrowan::core::test_support::ScopedEnv appdata("APPDATA", "");
  const auto home = fs::temp_directory_path() / ("draft-home-" + std::to_string(::getpid()));
  kestrowan::core::test_support::ScopedEnv home_env("HOME", home.string());
  EXPECT_EQ(ensureDraftImagesDir(), home / ".kestrowan" / "kestrowan" / "draft_images");
  EXPECT_TRUE(fs::is_directory(home / ".kestrowan" / "kestrowan" / "draft_images"));
  fs::remove_all(home);
}

}  // namespace
}  // namespace kestrowan::documents
