#include "app/private_folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "core/test_profile.h"

namespace kestrowan::app {
namespace {

namespace fs = std::filesystem;

class PrivateFoldersTest : public core::test_support::TempProfile {};

// An earlier version left the mirrored documents, the draft pages and the exports readable by
// every user; the next start closes them without making folders that were not there.
TEST_F(PrivateFoldersTest, CopiesOfDocumentsAreTightenedAtStart) {
  const fs::path profile = root() / "appdata" / "kestrowan";
  const fs::path work = root() / "work";
  fs::create_directories(work);
  const fs::path previous = fs::current_path();
  fs::current_path(work);
  const std::vector<fs::path> folders = documentCopyFolders();
  fs::current_path(previous);
  EXPECT_EQ(folders, (std::vector<fs::path>{profile / "knowledge_files", profile / "draft_images", work / "exports",
                                             work / "exports" / "velmora_e2e_pdfs"}));

  for (const fs::path& dir : {profile / "knowledge_files", profile / "draft_images", work / "exports" / "velmora_e2e_pdfs"}) {
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms(0755));
    std::ofstream(dir / "page.bin") << "학생 이름";
    fs::permissions(dir / "page.bin", fs::perms(0644));
  }
  fs::permissions(work / "exports", fs::perms(0755));
  // A link in the folder is left alone, and so is what it points to.
  const fs::path outside = root() / "outside.txt";
  std::ofstream(outside) << "x";
  fs::permissions(outside, fs::perms(0644));
  fs::create_symlink(outside, profile / "draft_images" / "link");
  fs::remove_all(profile / "knowledge_files");

  tightenDocumentCopyFolders(folders);
  EXPECT_FALSE(fs::exists(profile / "knowledge_files")) << "a missing folder is not made";
  for (const fs::path& dir : {profile / "draft_images", work / "exports" / "velmora_e2e_pdfs"}) {
    EXPECT_EQ(fs::status(dir).permissions(), fs::perms(0700)) << dir;
    EXPECT_EQ(fs::status(dir / "page.bin").permissions(), fs::perms(0600)) << dir;
  }
  EXPECT_EQ(fs::status(work / "exports").permissions(), fs::perms(0700));
  EXPECT_EQ(fs::status(outside).permissions(), fs::perms(0644));
}

}  // namespace
}  // namespace kestrowan::app
