#pragma once
// The installer hand-over: a small script that waits for this process to end, runs the
// downloaded installer silently and elevated, and starts the program again. The three values
// reach the script as named parameters, never pasted into its text.
#include <optional>
#include <string>
#include <vector>

#include "base/process_runner.h"

namespace kestrowan::platform {

// The PowerShell script written next to the installer.
std::string windowsUpdateScriptText();

// powershell.exe's argument vector for the script and its three values.
std::vector<std::string> windowsUpdateScriptArgv(const std::string& script_path, int pid,
                                                 const std::string& installer_path, const std::string& exe_path);

class UpdateInstaller {
 public:
  virtual ~UpdateInstaller() = default;
  virtual std::string scriptText() const = 0;
  // Starts the script without waiting for it; an error text when it could not be started.
  virtual std::optional<std::string> startScript(const std::string& script_path, int pid,
                                                 const std::string& installer_path, const std::string& exe_path) = 0;
};

// Starts powershell.exe detached; where there is none, the start fails with the process layer's text.
class PowerShellUpdateInstaller : public UpdateInstaller {
 public:
  std::string scriptText() const override { return windowsUpdateScriptText(); }
  std::optional<std::string> startScript(const std::string& script_path, int pid, const std::string& installer_path,
                                         const std::string& exe_path) override;

 private:
  base::ChildReaper reaper_;
};

}  // namespace kestrowan::platform
