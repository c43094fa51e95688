#include "base/exclusive_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "base/test_file_limit.h"
#include "tests/fakes/scratch_dir.h"

namespace kestrowan::base {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// A new file is made, never opened over one already there nor through a planted link, and a
// write that finds no room leaves nothing.
TEST(WriteNewFile, MakesOnlyNewPrivateFiles) {
  kestrowan::testing::ScratchDir dir("newfile");
  const fs::path path = dir.path() / "page.webp";
  EXPECT_EQ(writeNewFile(path, "bytes"), 0);
  EXPECT_EQ(readFile(path), "bytes");
  EXPECT_EQ(fs::status(path).permissions(), fs::perms(0600));
  EXPECT_EQ(writeNewFile(path, "other"), EEXIST);
  EXPECT_EQ(readFile(path), "bytes");
  fs::create_symlink(dir.path() / "elsewhere", dir.path() / "link");
  EXPECT_EQ(writeNewFile(dir.path() / "link", "x"), EEXIST);
  EXPECT_FALSE(fs::exists(dir.path() / "elsewhere"));
  {
    test_support::ScopedFileSizeLimit full(2);
    EXPECT_TRUE(isNoSpaceError(writeNewFile(dir.path() / "big", "more than two bytes")));
  }
  EXPECT_FALSE(fs::exists(dir.path() / "big"));
}

// The target is replaced only by a whole file; a file dropped before its commit leaves the target
// and the folder as they were, and a temporary name taken over by another file is not renamed.
TEST(FileBeside, ReplacesTheTargetOnlyWhenWhole) {
  kestrowan::testing::ScratchDir dir("filebeside");
  const fs::path target = dir.path() / "성적.pdf";
  std::ofstream(target) << "older";
  {
    FileBeside dropped(target);
    EXPECT_EQ(dropped.write("half"), 0);
  }
  EXPECT_EQ(readFile(target), "older");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  FileBeside whole(target);
  EXPECT_EQ(whole.write("new "), 0);
  EXPECT_EQ(whole.write("copy"), 0);
  EXPECT_EQ(whole.commit(0644), 0);
  EXPECT_EQ(readFile(target), "new copy");
  EXPECT_EQ(fs::status(target).permissions(), fs::perms(0644));

  fs::path planted;
  {
    FileBeside swapped(target);
    planted = swapped.tempPath();
    fs::remove(planted);
    std::ofstream(planted) << "planted";
    EXPECT_EQ(swapped.commit(), EEXIST);
  }
  EXPECT_EQ(readFile(target), "new copy");
  EXPECT_EQ(readFile(planted), "planted") << "another's file is left alone";
}

}  // namespace
}  // namespace kestrowan::base
