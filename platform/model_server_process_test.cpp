/*
 * Checks the model server's commands, lookup and stopping, partly on fixed argument lists and
 * partly with real child processes. Shell scripts in a scratch folder play the server, so none has
 * to be installed. The lookup is steered through a fake environment function and, in one test,
 * through the real PATH, which is put back before its results are checked. The process test counts
 * by name, so it needs a machine where this user runs no other process called "ollama".
 */
#include "platform/model_server_process.h"

#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

#include "tests/fakes/scratch_dir.h"
#include "tests/fakes/eventually.h"

namespace kestrowan::platform {
namespace {

TEST(ModelServerCommands, WindowsArgumentVectors) {
  EXPECT_EQ(wingetInstallModelServerCommand(),
            (std::vector<std::string>{"winget", "install", "--id", "Ollama.Ollama", "--accept-source-agreements",
                                      "--accept-package-agreements", "--silent"}));
  EXPECT_EQ(taskkillModelServerCommand(), (std::vector<std::string>{"taskkill", "/F", "/IM", "ollama.exe", "/T"}));
}

// The name arrives after "--", so even "--help" is a name to the command, never an option.
TEST(ModelServerCommands, TheDownloadPassesTheNameAfterTheEndOfOptions) {
  EXPECT_EQ(modelServerPullCommand("/p/ollama", "--help"), (std::vector<std::string>{"/p/ollama", "pull", "--", "--help"}));
  testing::ScratchDir dir("model_pull");
  const auto script = dir.path() / "ollama";
  // Prints each argument followed by "|", which shows where one ends and the next begins.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s|' \"$@\"\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  SystemModelServerProcess process;
  const base::ProcessResult run = process.pull(script.string(), "-h");
  EXPECT_TRUE(run.success()) << run.error;
  EXPECT_EQ(run.out, "pull|--|-h|");
}

TEST(ModelServerCommands, InstallPlacesFollowTheEnvironment) {
  std::map<std::string, std::string> vars{{"LOCALAPPDATA", "/u/local"}, {"ProgramFiles", "/pf"}};
  // Captures the map by reference, so erasing a variable below changes what the same lookup
  // answers.
  const EnvLookup env = [&](const std::string& n) -> std::optional<std::string> {
    auto it = vars.find(n);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
  EXPECT_EQ(modelServerInstallPlaces(env), (std::vector<std::string>{"/u/local/Programs/Ollama/ollama.exe",
                                                                     "/u/local/Ollama/ollama.exe", "/pf/Ollama/ollama.exe"}));
  EXPECT_EQ(modelServerInstallPlaces(env, true), (std::vector<std::string>{"/u/local/Programs/Ollama/ollama.exe"}));
  vars.erase("LOCALAPPDATA");
  EXPECT_EQ(modelServerInstallPlaces(env), (std::vector<std::string>{"/pf/Ollama/ollama.exe"}));
  // The short list holds just the LOCALAPPDATA place, so without that variable nothing is left.
  EXPECT_TRUE(modelServerInstallPlaces(env, true).empty());
}

TEST(ModelServerProcesses, FindsInstallPlacesAndEndsOnlyTheNamedTrees) {
  testing::ScratchDir dir("model_server_process");
  const auto programs = dir.path() / "Programs" / "Ollama";
  std::filesystem::create_directories(programs);
  // No execute bit is needed: an install place counts as soon as a regular file is there.
  std::ofstream(programs / "ollama.exe") << "x";
  SystemModelServerProcess process([&](const std::string& n) -> std::optional<std::string> {
    if (n == "LOCALAPPDATA") return dir.path().string();
    return std::nullopt;
  });
  {
    // A model server installed on this machine must not answer in place of the install place.
    const auto empty = dir.path() / "empty_path";
    std::filesystem::create_directories(empty);
    const char* old = std::getenv("PATH");
    // Copied because setenv may invalidate getenv's pointer; an unset PATH is kept apart from an
    // empty one so that it can be unset again.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("PATH", empty.string().c_str(), 1);
    // Both lookups run under the replaced PATH and are checked later; the scripts below need the
    // real one to find sleep.
    const std::string on_path = process.onPath();
    const std::string found = process.find();
    if (saved) ::setenv("PATH", saved->c_str(), 1);
    else ::unsetenv("PATH");
    EXPECT_EQ(on_path, "");
    EXPECT_EQ(found, (programs / "ollama.exe").string());
  }

  // A script named like the server, with a child of its own, and a bystander of another name.
  const auto script = dir.path() / "ollama";
  // The kernel names a script's process after the script file, not after sh, so this one is found
  // as "ollama". Its wait keeps it alive as the parent of sleep.
  std::ofstream(script) << "#!/bin/sh\nsleep 30 &\nwait\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  const auto bystander = dir.path() / "ollama-helper";
  // The copy keeps the permissions, so it can be executed as well.
  std::filesystem::copy_file(script, bystander);
  base::ProcessOptions o;
  o.argv = {script.string()};
  base::ChildReaper reaper;
  const auto server = base::startDetached(o, reaper);
  o.argv = {bystander.string()};
  const auto other = base::startDetached(o, reaper);
  ASSERT_TRUE(server.error.empty() && other.error.empty());

  std::vector<int> tree;
  // sleep appears only after the shell has forked, so the tree is polled until both are there.
  kestrowan::testing::eventually([&] {
    tree = ownProcessTreesNamed("ollama");
    return tree.size() >= 2;
  });
  ASSERT_EQ(tree.size(), 2u);  // the script and its sleep
  EXPECT_EQ(std::count(tree.begin(), tree.end(), other.pid), 0);

  process.stopAll();
  // A killed child keeps its /proc entry until it is waited for, so the name may linger for a
  // moment.
  EXPECT_TRUE(kestrowan::testing::eventually([] { return ownProcessTreesNamed("ollama").empty(); }));
  // Signal 0 delivers nothing and just asks whether the pid still exists.
  EXPECT_EQ(::kill(other.pid, 0), 0);
  // Takes the bystander's sleep along as its child, so neither is left running for the 30 seconds.
  for (int pid : ownProcessTreesNamed("ollama-helper")) ::kill(pid, SIGKILL);
}

}  // namespace
}  // namespace kestrowan::platform
