/*
 * Checks the exact child processes that a rename would start, without starting one. Recorder
 * stands in for the command runner: it keeps the options of each run and answers with a chosen
 * exit code. The tests then compare those options with the expected argument lists and
 * environment, and feed hand-made results to renameStepOf.
 */
#include <gtest/gtest.h>

#include "platform/computer_name.h"

namespace kestrowan::platform {
namespace {

struct Recorder {
  std::vector<base::ProcessOptions> runs;
  int exit_code = 0;
  // The returned runner holds a pointer to this Recorder, which must outlive the object it is
  // given to.
  CommandRunner runner() {
    return [this](const base::ProcessOptions& o) {
      runs.push_back(o);
      base::ProcessResult r;
      r.exit_code = exit_code;
      return r;
    };
  }
};

// Quotes, a semicolon, a substitution and a backtick: each would change the meaning of a shell
// command if the name were pasted into its text.
constexpr char kHostileName[] = "a'b\"c;$(x)`";

TEST(ComputerNameForms, NameIsAnArgumentOfHostnamectl) {
  Recorder rec;
  HostnamectlComputerName name(rec.runner());
  EXPECT_TRUE(name.rename(kHostileName).ok);
  EXPECT_EQ(name.writeStoredName(kHostileName), std::nullopt);
  ASSERT_EQ(rec.runs.size(), 1u);
  EXPECT_EQ(rec.runs[0].argv, (std::vector<std::string>{"hostnamectl", "set-hostname", "--", kHostileName}));
  // A name that looks like an option stays the name.
  EXPECT_EQ(hostnamectlArgv("--help").back(), "--help");
}

TEST(ComputerNameForms, PowerShellReadsTheNameFromItsEnvironment) {
  Recorder rec;
  PowerShellComputerName name(rec.runner());
  EXPECT_TRUE(name.rename(kHostileName).ok);
  ASSERT_TRUE(name.writeStoredName(kHostileName).has_value());
  ASSERT_EQ(rec.runs.size(), 2u);
  EXPECT_EQ(rec.runs[0].argv, windowsPowerShellCommandArgv(windowsRenameCommand()));
  EXPECT_EQ(rec.runs[1].argv, windowsPowerShellCommandArgv(windowsRegistryRenameCommand()));
  for (const auto& run : rec.runs) {
    // The name's first characters are enough to show that it did not slip into an argument.
    for (const auto& arg : run.argv) EXPECT_EQ(arg.find("a'b"), std::string::npos) << arg;
    EXPECT_EQ(run.extra_env, (std::vector<std::pair<std::string, std::string>>{{kRenameVariable, kHostileName}}));
  }
  const std::string registry = windowsRegistryRenameCommand();
  for (const char* value : {"ComputerName\\ComputerName' -Name 'ComputerName'", "ActiveComputerName' -Name 'ComputerName'",
                            "-Name 'HostName'", "-Name 'NV HostName'"}) {
    EXPECT_NE(registry.find(value), std::string::npos) << value;
  }
}

TEST(ComputerNameForms, StepOutcomes) {
  base::ProcessResult missing;
  // A child that never started has its own error text, which is passed on in place of an exit
  // status.
  missing.error = "exec: \"hostnamectl\": executable file not found in $PATH";
  EXPECT_EQ(renameStepOf(missing).error, missing.error);
  base::ProcessResult refused;
  refused.exit_code = 1;
  refused.err = "Could not set static hostname: Access denied";
  EXPECT_FALSE(renameStepOf(refused).ok);
  // The child's standard error is left out of the reason; only the status is told.
  EXPECT_EQ(renameStepOf(refused).error, "exit status 1");
  base::ProcessResult done;
  done.exit_code = 0;
  EXPECT_TRUE(renameStepOf(done).ok);
}

}  // namespace
}  // namespace kestrowan::platform
