#include "base/whole_file.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/fakes/scratch_dir.h"

namespace kestrowan::base {
namespace {

TEST(WholeFileTest, ReadsUpToItsBoundAndNothingElse) {
  testing::ScratchDir dir("whole_file");
  const auto file = dir.path() / "문서.hwpx";
  std::ofstream(file, std::ios::binary) << std::string(100, 'x');
  EXPECT_EQ(readWholeFile(file, 100), std::string(100, 'x'));
  EXPECT_FALSE(readWholeFile(file, 99)) << "one byte over the bound";
  EXPECT_FALSE(readWholeFile(dir.path() / "없음.hwpx", 100));
  EXPECT_FALSE(readWholeFile(dir.path(), 100)) << "a folder";
}

TEST(WholeFileTest, AReplacementIsWholeOrNotAtAllAndLeavesNoTemporaryFile) {
  testing::ScratchDir dir("whole_file");
  const auto target = dir.path() / "채운 서식.hwpx";
  const auto temp = dir.path() / "채운 서식.hwpx.saving";
  std::ofstream(target, std::ios::binary) << "old";
  ASSERT_TRUE(replaceWholeFile(target, temp, "new bytes"));
  EXPECT_EQ(readWholeFile(target, 100), "new bytes");
  EXPECT_FALSE(std::filesystem::exists(temp));

  // A folder where the file belongs: the rename fails, the folder stays, no temporary is left.
  const auto taken = dir.path() / "폴더";
  std::filesystem::create_directories(taken / "안");
  EXPECT_FALSE(replaceWholeFile(taken, dir.path() / "폴더.saving", "bytes"));
  EXPECT_TRUE(std::filesystem::is_directory(taken / "안"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "폴더.saving"));
  // A temporary that cannot be made: nothing is written.
  EXPECT_FALSE(replaceWholeFile(dir.path() / "없는 폴더" / "a", dir.path() / "없는 폴더" / "a.saving", "bytes"));
}

}  // namespace
}  // namespace kestrowan::base
