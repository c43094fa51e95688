#pragma once
// Renaming the computer. The name always reaches the child process as data (an argument or a
// variable of its environment), never as part of command text.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/process_runner.h"
#include "platform/machine_info_windows.h"

namespace kestrowan::platform {

struct RenameStep {
  bool ok = false;
  std::string error;  // why the step failed, e.g. "exit status 1"
};

class ComputerName {
 public:
  virtual ~ComputerName() = default;
  // The system's own renaming.
  virtual RenameStep rename(const std::string& name) = 0;
  // Writing the name where the system reads it at the next start; nullopt where no such step exists.
  virtual std::optional<RenameStep> writeStoredName(const std::string& name) = 0;
};

// The Windows form: Rename-Computer, then the four registry values. The name is read from the
// child's environment variable kRenameVariable.
inline constexpr char kRenameVariable[] = "KESTROWAN_NEW_COMPUTER_NAME";
std::string windowsRenameCommand();
std::string windowsRegistryRenameCommand();
std::vector<std::string> windowsPowerShellCommandArgv(const std::string& command);

// What a finished child process means for a step.
RenameStep renameStepOf(const base::ProcessResult& result);

class PowerShellComputerName : public ComputerName {
 public:
  explicit PowerShellComputerName(CommandRunner run) : run_(std::move(run)) {}
  RenameStep rename(const std::string& name) override;
  std::optional<RenameStep> writeStoredName(const std::string& name) override;

 private:
  CommandRunner run_;
};

// `hostnamectl set-hostname -- <name>`; there is no second step.
std::vector<std::string> hostnamectlArgv(const std::string& name);

class HostnamectlComputerName : public ComputerName {
 public:
  explicit HostnamectlComputerName(CommandRunner run) : run_(std::move(run)) {}
  RenameStep rename(const std::string& name) override;
  std::optional<RenameStep> writeStoredName(const std::string&) override { return std::nullopt; }

 private:
  CommandRunner run_;
};

// Records the names; each step answers as set. Never renames anything.
class FakeComputerName : public ComputerName {
 public:
  RenameStep rename_answer{true, ""};
  std::optional<RenameStep> stored_answer;
  RenameStep rename(const std::string& name) override {
    std::lock_guard lock(mu_);
    renamed.push_back(name);
    return rename_answer;
  }
  std::optional<RenameStep> writeStoredName(const std::string& name) override {
    std::lock_guard lock(mu_);
    stored.push_back(name);
    return stored_answer;
  }
  std::vector<std::string> renamed, stored;

 private:
  std::mutex mu_;
};

}  // namespace kestrowan::platform
