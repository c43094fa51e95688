#include "base/exclusive_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <system_error>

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

// A scratch file leaves nothing in its folder, while it is open or after.
TEST(ScratchFile, IsPrivateAndNamelessAndReadsBackWhatWasWritten) {
  kestrowan::testing::ScratchDir dir("scratchfile");
  {
    const UniqueFd fd = openScratchFile(dir.path());
    ASSERT_TRUE(fd.valid());
    EXPECT_EQ(writeAll(fd.get(), "학생 명단"), 0);
    std::string back(64, '\0');
    back.resize(static_cast<size_t>(::pread(fd.get(), back.data(), back.size(), 0)));
    EXPECT_EQ(back, "학생 명단");
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
  EXPECT_THROW(openScratchFile(dir.path() / "missing"), std::system_error);
}

}  // namespace
}  // namespace kestrowan::base
