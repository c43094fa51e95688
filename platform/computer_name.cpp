/*
 * Turns a new computer name into one run of a child process and the run's result into a
 * RenameStep. Both PowerShell steps go through runWithName, which pairs fixed command text with
 * the name in kRenameVariable, while hostnamectl gets the name as its last argument. Each form
 * hands the finished run to renameStepOf, so success is judged in one place.
 */
#include "platform/computer_name.h"

namespace kestrowan::platform {
namespace {

base::ProcessResult runWithName(const CommandRunner& run, const std::string& command, const std::string& name) {
  base::ProcessOptions options;
  options.argv = windowsPowerShellCommandArgv(command);
  options.extra_env = {{kRenameVariable, name}};
  options.timeout = std::chrono::seconds(60);
  return run(options);
}

}  // namespace

std::string windowsRenameCommand() {
  // -ErrorAction Stop turns a failed rename into a terminating error, so PowerShell exits with 1
  // and the step counts as failed.
  return std::string("Rename-Computer -NewName $env:") + kRenameVariable + " -Force -ErrorAction Stop";
}

std::string windowsRegistryRenameCommand() {
  const std::string name = std::string("$env:") + kRenameVariable;
  // The writes run in order and the first to fail ends the command: later values stay untouched,
  // earlier ones are already changed.
  return "$ErrorActionPreference = 'Stop'; "
         "Set-ItemProperty -Path 'HKLM:\\SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName' "
         "-Name 'ComputerName' -Value " + name + " -Force; "
         "Set-ItemProperty -Path 'HKLM:\\SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ActiveComputerName' "
         "-Name 'ComputerName' -Value " + name + " -Force; "
         "Set-ItemProperty -Path 'HKLM:\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters' "
         "-Name 'HostName' -Value " + name + " -Force; "
         "Set-ItemProperty -Path 'HKLM:\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters' "
         "-Name 'NV HostName' -Value " + name + " -Force";
}

std::vector<std::string> windowsPowerShellCommandArgv(const std::string& command) {
  return {"powershell", "-NoProfile", "-Command", command};
}

RenameStep renameStepOf(const base::ProcessResult& result) {
  if (result.success()) return {true, ""};
  return {false, childFailure(result)};
}

RenameStep PowerShellComputerName::rename(const std::string& name) {
  return renameStepOf(runWithName(run_, windowsRenameCommand(), name));
}

std::optional<RenameStep> PowerShellComputerName::writeStoredName(const std::string& name) {
  return renameStepOf(runWithName(run_, windowsRegistryRenameCommand(), name));
}

// After "--" nothing is read as an option, so a name with a leading dash stays an operand.
std::vector<std::string> hostnamectlArgv(const std::string& name) { return {"hostnamectl", "set-hostname", "--", name}; }

RenameStep HostnamectlComputerName::rename(const std::string& name) {
  base::ProcessOptions options;
  options.argv = hostnamectlArgv(name);
  options.timeout = std::chrono::seconds(60);
  return renameStepOf(run_(options));
}

}  // namespace kestrowan::platform
