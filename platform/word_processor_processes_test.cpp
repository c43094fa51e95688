/*
 * Checks, with a scripted process table and an ender that only records commands, that the limit
 * and the final clean-up touch just the processes that appeared between beforeCreate and
 * afterCreate.
 */
#include "platform/word_processor_processes.h"

#include <gtest/gtest.h>

namespace kestrowan::platform {
namespace {

class ScriptedTable : public ProcessTable {
 public:
  std::vector<ProcessInfo> list(const std::string& image) override {
    EXPECT_EQ(image, "Hwp.exe");
    return running;
  }
  std::vector<ProcessInfo> running;
};

class RecordingEnder : public ProcessEnder {
 public:
  void endTree(int pid) override { commands.push_back(taskkillTreeCommand(pid)); }
  std::vector<std::vector<std::string>> commands;
};

TEST(WordProcessorProcesses, OnlyProcessesThatAppearAtCreationAreOursAndTheOldestGoFirst) {
  ProcessControl control;
  ScriptedTable table;
  RecordingEnder ender;
  WordProcessorProcesses processes(control, table, ender);
  table.running = {{100, 5}};  // the teacher's own window
  for (int i = 0; i < 6; ++i) {
    processes.beforeCreate();
    table.running.push_back({200 + i, static_cast<uint64_t>(60 - i)});  // later pids started earlier
    processes.afterCreate();
  }
  // A pid of ours reused by another process does not count as ours.
  table.running[1].start_time = 999;
  // Pids 201 to 205 are left as ours, with starts 59 down to 55. One is over the limit, and 205
  // started first.
  processes.enforceLimit(4);
  EXPECT_EQ(ender.commands, (std::vector<std::vector<std::string>>{{"taskkill", "/F", "/T", "/PID", "205"}}));
  ender.commands.clear();
  processes.endOwn();
  // The scripted table still lists 205 after its end was recorded, so all five are ended here.
  EXPECT_EQ(ender.commands.size(), 5u);
  for (const auto& c : ender.commands) {
    EXPECT_NE(c.back(), "100");
    EXPECT_NE(c.back(), "200");
  }
}

}  // namespace
}  // namespace kestrowan::platform
