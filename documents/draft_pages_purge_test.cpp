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

// A row's list is read from the store, so only a draft's own page files may go: a path to any
// other file (another draft's page, a teacher's document) stays.
TEST_F(DraftPagesPurgeTest, RemovesOnlyTheListedPagesOfEachDraftOnceTheRowsAreGone) {
  const fs::path pages = root() / "appdata" / "kestrowan" / "draft_images";
  const fs::path elsewhere = root() / "documents";
  fs::create_directories(pages);
  fs::create_directories(elsewhere);
  struct File {
    fs::path path;
    bool removed;
  };
  const File files[] = {
      {pages / "d1_page1.webp", true},
      {pages / "d1_page2.webp", true},
      {pages / "d2_page1.webp", false},           // listed by d1, but d2's
      {elsewhere / "d1_page1.webp", false},       // not in a draft_images folder
      {pages / "unlisted_page1.webp", false},     // no row lists it
  };
  for (const File& f : files) std::ofstream(f.path) << "webp";
  const base::Json d1 = base::Json::array({(pages / "d1_page1.webp").string(), (pages / "d1_page2.webp").string(),
                                           (pages / "d2_page1.webp").string(), (elsewhere / "d1_page1.webp").string()});
  secure_.store()->with([&](core::Connection& c) {
    c.exec("INSERT INTO local_velmora_drafts_v2 (id, title, image_paths_json) VALUES ('d1', '동의서', ?)", d1.dump());
    c.exec("INSERT INTO local_velmora_drafts_v2 (id, title, image_paths_json) VALUES ('d2', '안내', 'not json')");
  });

  DraftPagesPurge purge;
  purge.beforeStoreWipe(*secure_.store());
  secure_.store()->with([](core::Connection& c) { c.exec("DELETE FROM local_velmora_drafts_v2"); });
  purge.purgeEarlierAccount();

  for (const File& f : files) EXPECT_EQ(fs::exists(f.path), !f.removed) << f.path;
}

}  // namespace
}  // namespace kestrowan::documents
