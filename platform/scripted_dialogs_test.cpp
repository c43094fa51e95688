/*
 * Takes one ScriptedDialogs through five dialogs, moving from a queued answer to the answer file
 * and then to cancelling.
 */
#include "platform/scripted_dialogs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace kestrowan::platform {
namespace {

// Queued answers come first; then the answer file gives one line per dialog, then cancels.
TEST(ScriptedDialogsTest, AnswersComeFromTheQueueThenTheFileLineByLine) {
  // The process id keeps test processes running at the same time off each other's file.
  const auto file = std::filesystem::temp_directory_path() / ("dialog_answers_" + std::to_string(::getpid()));
  // Three lines give three answers: two paths split at the tab, with the space kept, then a
  // cancel, then one path.
  std::ofstream(file) << "/tmp/a.png\t/tmp/b 문서.hwpx\n\n/tmp/c.txt\n";
  ScriptedDialogs dialogs;
  dialogs.setAnswerFile(file);
  dialogs.queueAnswer({{"/queued"}, ""});

  EXPECT_EQ(dialogs.openFile({}).paths, std::vector<std::string>{"/queued"});
  EXPECT_EQ(dialogs.openMultipleFiles({}).paths, (std::vector<std::string>{"/tmp/a.png", "/tmp/b 문서.hwpx"}));
  EXPECT_TRUE(dialogs.openMultipleFiles({}).paths.empty()) << "an empty line cancels";
  EXPECT_EQ(dialogs.saveFile({}).paths, std::vector<std::string>{"/tmp/c.txt"});
  EXPECT_TRUE(dialogs.openFile({}).paths.empty()) << "a used-up file cancels";
  EXPECT_EQ(dialogs.shown().size(), 5u);
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace kestrowan::platform
