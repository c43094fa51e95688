#include "documents/quenlo_scripts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "documents/office_test_fakes.h"
#include "tests/fakes/scratch_dir.h"

namespace kestrowan::documents {
namespace {

namespace fs = std::filesystem;

// Leaves a mark in the folder it runs in and names itself.
constexpr const char* kScript = R"(import fs from 'node:fs';
fs.writeFileSync('ran.txt', import.meta.url);
process.stdout.write('ran ' + process.argv.slice(2).join(' '));
)";

class QuenloScriptsTest : public ::testing::Test {
 protected:
  QuenloScriptsTest() {
    fs::create_directories(install_);
    fs::create_directories(work_);
  }
  void plant(const fs::path& dir, mode_t mode) {
    testing::writeBytes(dir / kQuenloParser, kScript);
    ::chmod((dir / kQuenloParser).c_str(), mode);
  }

  kestrowan::testing::ScratchDir dir_{"quenlo_scripts"};
  const fs::path install_ = dir_.path() / "install", work_ = dir_.path() / "work";
};

TEST_F(QuenloScriptsTest, RunsTheInstalledScriptInItsOwnFolder) {
  plant(install_, 0644);
  const base::ProcessResult run = QuenloScripts(install_).run(kQuenloParser, {"a b", "c"});
  EXPECT_TRUE(run.success()) << run.error << run.err;
  EXPECT_EQ(run.out, "ran a b c");
  // The script writes to a relative path, so finding the mark here shows that it ran in the
  // installation folder.
  EXPECT_TRUE(fs::exists(install_ / "ran.txt"));
}

TEST_F(QuenloScriptsTest, UnsafeOrMissingScriptsNeverRun) {
  const std::string refused = std::string(kQuenloScriptMissing) + kQuenloParser + kQuenloScriptMissingEnd;
  struct Case {
    const char* what;
    mode_t mode;  // 0: no script at all
  } cases[] = {{"missing", 0}, {"writable by everyone", 0666}, {"writable by everyone, sticky", 01757}};
  for (const Case& c : cases) {
    // Clears the script of the round before, so the "missing" case finds none and the others start
    // from a fresh mode.
    fs::remove(install_ / kQuenloParser);
    if (c.mode) plant(install_, c.mode);
    const base::ProcessResult run = QuenloScripts(install_).run(kQuenloParser, {"x"});
    EXPECT_FALSE(run.started()) << c.what;
    EXPECT_EQ(run.error, refused) << c.what;
    EXPECT_EQ(quenloRunError(run), refused) << c.what;
    EXPECT_FALSE(fs::exists(install_ / "ran.txt")) << c.what;
  }
  fs::remove(install_ / kQuenloParser);
  // A folder with the script's name exists and can be looked up, yet it is not a regular file.
  fs::create_directory(install_ / kQuenloParser);
  EXPECT_FALSE(QuenloScripts(install_).run(kQuenloParser, {}).started());
}

TEST_F(QuenloScriptsTest, WithoutNodeTheRunSaysSoInKorean) {
  plant(install_, 0644);
  // Copied into a string because setenv may invalidate the pointer that getenv returns.
  const std::string path = std::getenv("PATH");
  ::setenv("PATH", (dir_.path() / "empty").c_str(), 1);
  // PATH now names a folder that was not created, so node cannot be found. It is restored before
  // the checks.
  const base::ProcessResult run = QuenloScripts(install_).run(kQuenloParser, {});
  ::setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(run.error, kQuenloNodeMissing);
  EXPECT_FALSE(fs::exists(install_ / "ran.txt"));
}

// Started from a folder anyone may write to, holding a script of the same name: the folder
// is never looked at, whatever it holds.
TEST_F(QuenloScriptsTest, APlantedScriptInTheWorkingFolderNeverRuns) {
  ::chmod(work_.c_str(), 01777);
  plant(work_, 0644);
  const fs::path before = fs::current_path();
  // The current folder belongs to the whole process, so it is put back straight after the run.
  fs::current_path(work_);
  const base::ProcessResult run = QuenloScripts().run(kQuenloParser, {"x"});
  fs::current_path(before);
  EXPECT_FALSE(run.started());
  EXPECT_NE(run.error.find("프로그램 설치 폴더"), std::string::npos);
  EXPECT_FALSE(fs::exists(work_ / "ran.txt"));
  EXPECT_EQ(installationDir(), fs::read_symlink("/proc/self/exe").parent_path());
}

}  // namespace
}  // namespace kestrowan::documents
