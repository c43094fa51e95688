#include "documents/draft_pages_purge.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/json.h"
#include "documents/store_test_support.h"

namespace kestrowan::documents {
namespace {

namespace fs = std::filesystem;

class DraftPagesPurgeTest : public testing::StoreTest {};

// A row's list is read from the store, so a path to a file outside the drafts' folder (a
// teacher's document named like a page) stays; the drafts' folder is left without a page file
// of any name the program has used, listed or not, and keeps what is no page.
TEST_F(DraftPagesPurgeTest, LeavesTheDraftsFolderWithoutAPageFileOnceTheRowsAreGone) {
  const fs::path pages = root() / "appdata" / "kestrowan" / "draft_images";
  const fs::path elsewhere = root() / "documents";
  fs::create_directories(pages);
  fs::create_directories(elsewhere);
  struct File {
    fs::path path;
    bool removed;
  };
  const File files[] = {
      {pages / "d1_v1_page1.webp", true},
      {pages / "d1_v1_page2.webp", true},
      {pages / "d1_page1.webp", true},            // the earlier form
      {pages / "d2_v4_page1.webp", true},         // listed by d1, but d2's: gone with the sweep
      {pages / "d3_page1.webp.tmp-4f2a", true},   // left by an interrupted write, no row lists it
      {pages / "unlisted_v2_page1.webp", true},   // no row lists it
      {pages / "notes.txt", false},               // no page
      {elsewhere / "d1_v1_page1.webp", false},    // not in a draft_images folder
  };
  for (const File& f : files) std::ofstream(f.path) << "webp";
  const base::Json d1 = base::Json::array({(pages / "d1_v1_page1.webp").string(), (pages / "d1_v1_page2.webp").string(),
                                           (pages / "d1_page1.webp").string(), (pages / "d2_v4_page1.webp").string(),
                                           (elsewhere / "d1_v1_page1.webp").string()});
  secure_.store()->with([&](core::Connection& c) {
    c.exec("INSERT INTO local_velmora_drafts_v2 (id, title, image_paths_json) VALUES ('d1', '동의서', ?)", d1.dump());
    c.exec("INSERT INTO local_velmora_drafts_v2 (id, title, image_paths_json) VALUES ('d2', '안내', 'not json')");
  });
  const auto listed = secure_.store()->with([](core::Connection& c) { return listDraftPageFiles(c); });
  EXPECT_EQ(listed, (std::vector<fs::path>{pages / "d1_v1_page1.webp", pages / "d1_v1_page2.webp", pages / "d1_page1.webp"}));

  DraftPagesPurge purge;
  purge.beforeStoreWipe(*secure_.store());
  secure_.store()->with([](core::Connection& c) { c.exec("DELETE FROM local_velmora_drafts_v2"); });
  purge.purgeEarlierAccount();

  for (const File& f : files) EXPECT_EQ(fs::exists(f.path), !f.removed) << f.path;
}

}  // namespace
}  // namespace kestrowan::documents
