#include "platform/work_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "tests/fakes/scratch_dir.h"

namespace kestrowan::platform {
namespace {

namespace fs = std::filesystem;

TEST(WorkFolders, LeftoversOfEndedRunsGoARunStillGoingKeepsItsFolder) {
  kestrowan::testing::ScratchDir dir("work_folders");
  const fs::path root = dir.path() / "work";
  // A run that crashed in the middle of a job: its folder and a copy of a document stay behind.
  const pid_t child = ::fork();
  if (child == 0) {
    WorkFolders crashed(root);
    std::ofstream(crashed.path() / "학생명단.hwpx") << "copy";
    ::_exit(0);  // no destructor runs
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  fs::create_directories(root / "hwp_old" / "inner");
  std::ofstream(root / "stray.pdf") << "x";
  size_t before = 0;
  for (auto& e : fs::directory_iterator(root)) before += e.is_directory() ? 1 : 0;
  EXPECT_EQ(before, 2u);

  WorkFolders running(root);
  EXPECT_EQ(running.path().parent_path(), root);
  std::ofstream(running.path() / "in_use.hwpx") << "busy";
  {
    WorkFolders next(root);  // a second run while the first is going
    EXPECT_NE(next.path(), running.path());
    EXPECT_TRUE(fs::exists(running.path() / "in_use.hwpx"));
    std::vector<fs::path> left;
    for (auto& e : fs::directory_iterator(root)) left.push_back(e.path());
    EXPECT_EQ(left.size(), 2u);  // the two running folders only
  }
  // A run that ends removes its own folder.
  std::vector<fs::path> left;
  for (auto& e : fs::directory_iterator(root)) left.push_back(e.path());
  EXPECT_EQ(left, std::vector<fs::path>{running.path()});
  struct stat st {};
  ASSERT_EQ(::stat(root.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(WorkFolders, WithoutAPrivateRootTheSystemFolderServes) {
  kestrowan::testing::ScratchDir dir("work_folders");
  std::ofstream(dir.path() / "file") << "not a folder";
  WorkFolders folders(dir.path() / "file");
  EXPECT_EQ(folders.path(), fs::temp_directory_path());
}

}  // namespace
}  // namespace kestrowan::platform
