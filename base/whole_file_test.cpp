#include "base/whole_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/fakes/scratch_dir.h"

namespace kestrowan::base {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t modeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0);
  return st.st_mode;
}

TEST(WholeFileTest, ReadsUpToItsBoundAndNothingElse) {
  testing::ScratchDir dir("whole_file");
  const auto file = dir.path() / "문서.hwpx";
  std::ofstream(file, std::ios::binary) << std::string(100, 'x');
  EXPECT_EQ(readWholeFile(file, 100), std::string(100, 'x'));
  EXPECT_FALSE(readWholeFile(file, 99)) << "one byte over the bound";
  EXPECT_FALSE(readWholeFile(dir.path() / "없음.hwpx", 100));
  EXPECT_FALSE(readWholeFile(dir.path(), 100)) << "a folder";
}

// Opened once and without blocking: a FIFO with no writer, a device behind a link or a folder is
// refused at once; a link is followed only when the caller allows it.
TEST(WholeFileTest, OnlyARegularFileIsRead) {
  testing::ScratchDir dir("whole_file");
  const auto fifo = dir.path() / "fifo", zero = dir.path() / "zero", file = dir.path() / "file",
             link = dir.path() / "link";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", zero);
  std::ofstream(file, std::ios::binary) << "bytes";
  fs::create_symlink(file, link);
  for (const auto& hostile : {fifo, zero, dir.path()}) {
    const WholeFileRead read = readRegularFile(hostile, 1 << 20);
    EXPECT_FALSE(read.bytes) << hostile;
    EXPECT_FALSE(read.missing);
    EXPECT_EQ(read.error, "read " + hostile.string() + ": not a regular file");
  }
  EXPECT_EQ(readWholeFile(link, 100), "bytes");
  EXPECT_FALSE(readWholeFile(link, 100, Links::kRefuse));
  EXPECT_TRUE(readRegularFile(dir.path() / "none", 100).missing);
  // A file that reports no size (as /proc does) is read to its end, and no further than the bound.
  EXPECT_NE(readWholeFile("/proc/self/status", 1 << 20).value_or("").find("VmData"), std::string::npos);
  EXPECT_FALSE(readWholeFile("/proc/self/status", 10));
}

TEST(WholeFileTest, AReplacementIsWholeOrNotAtAllAndLeavesNoTemporaryFile) {
  testing::ScratchDir dir("whole_file");
  const auto target = dir.path() / "채운 서식.hwpx";
  std::ofstream(target, std::ios::binary) << "old";
  ASSERT_TRUE(replaceWholeFile(target, "new bytes"));
  EXPECT_EQ(readWholeFile(target, 100), "new bytes");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"채운 서식.hwpx"});
  EXPECT_EQ(modeOf(target) & 07777, 0600u);

  // A folder where the file belongs: the rename fails, the folder stays, no temporary is left.
  const auto taken = dir.path() / "폴더";
  fs::create_directories(taken / "안");
  std::string reason;
  EXPECT_FALSE(replaceWholeFile(taken, "bytes", 0600, &reason));
  EXPECT_FALSE(reason.empty());
  EXPECT_TRUE(fs::is_directory(taken / "안"));
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"채운 서식.hwpx", "폴더"}));
  // A temporary that cannot be made: nothing is written.
  EXPECT_FALSE(replaceWholeFile(dir.path() / "없는 폴더" / "a", "bytes"));
  EXPECT_FALSE(replaceWholeFile("", "bytes"));
  // A name at the length limit still leaves room for the temporary's own name.
  EXPECT_TRUE(replaceWholeFile(dir.path() / std::string(255, 'n'), "bytes"));
}

// A folder anyone can write, as a shared school computer's: whatever is planted at the target or
// at the names earlier versions wrote to stays as it was, and the target ends a regular file.
TEST(WholeFileTest, NeverWritesThroughALinkPlantedAtTheTargetOrBesideIt) {
  testing::ScratchDir dir("whole_file");
  fs::permissions(dir.path(), fs::perms::all);
  const auto secret = dir.path() / "teacher.secret";
  std::ofstream(secret, std::ios::binary) << "the teacher's own";
  fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
  const auto target = dir.path() / "report.hwpx";
  for (const char* planted : {"report.hwpx.kestrowan-saving", "report.hwpx.saving", "report.hwpx.tmp"}) {
    fs::create_symlink(secret, dir.path() / planted);
  }
  fs::create_symlink(secret, target);

  ASSERT_TRUE(replaceWholeFile(target, "filled", 0644));
  EXPECT_EQ(readWholeFile(secret, 100), "the teacher's own");
  EXPECT_TRUE(S_ISREG(modeOf(target)));
  EXPECT_EQ(modeOf(target) & 07777, 0644u) << "the final mode, not the temporary's";
  EXPECT_EQ(readWholeFile(target, 100), "filled");
  for (const char* planted : {"report.hwpx.kestrowan-saving", "report.hwpx.saving", "report.hwpx.tmp"}) {
    EXPECT_TRUE(fs::is_symlink(dir.path() / planted)) << planted;
  }
  EXPECT_EQ(namesIn(dir.path()).size(), 5u) << "no temporary left behind";
}

TEST(WholeFileTest, AStreamedSaveAppearsOnlyWhenCommittedAndVanishesWhenDropped) {
  testing::ScratchDir dir("whole_file");
  const auto target = dir.path() / "내보내기.pdf";
  std::ofstream(target, std::ios::binary) << "old";
  {
    FileReplacement file(target);
    ASSERT_FALSE(file.failed()) << file.error();
    EXPECT_TRUE(file.write("first "));
    EXPECT_TRUE(file.write("second"));
    EXPECT_EQ(readWholeFile(target, 100), "old") << "nothing visible before the commit";
    EXPECT_EQ(namesIn(dir.path()).size(), 2u);
  }
  EXPECT_EQ(readWholeFile(target, 100), "old") << "dropped uncommitted";
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"내보내기.pdf"});

  FileReplacement file(target);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(file.write(std::string(64 * 1024, static_cast<char>('a' + i))));
  ASSERT_TRUE(file.commit()) << file.error();
  const auto bytes = readWholeFile(target, 1 << 20);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), 3u * 64 * 1024);
  EXPECT_EQ(bytes->back(), 'c');
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"내보내기.pdf"});
}

// In a folder others can write, the temporary name can be swapped for another's file before the
// commit: that file is neither renamed over the target nor removed.
TEST(WholeFileTest, ATemporaryNameTakenOverIsNeitherRenamedNorRemoved) {
  testing::ScratchDir dir("whole_file");
  const auto target = dir.path() / "성적.pdf";
  std::ofstream(target, std::ios::binary) << "older";
  fs::path planted;
  {
    FileReplacement file(target);
    ASSERT_TRUE(file.write("new"));
    for (const auto& name : namesIn(dir.path()))
      if (name != "성적.pdf") planted = dir.path() / name;
    ASSERT_FALSE(planted.empty());
    fs::remove(planted);
    std::ofstream(planted, std::ios::binary) << "planted";
    EXPECT_FALSE(file.commit());
  }
  EXPECT_EQ(readWholeFile(target, 100), "older");
  EXPECT_EQ(readWholeFile(planted, 100), "planted") << "another's file is left alone";
}

}  // namespace
}  // namespace kestrowan::base
