#include "platform/update_installer.h"

#include "base/process_runner.h"

namespace kestrowan::platform {

std::string windowsUpdateScriptText() {
  return "param(\r\n"
         "  [Parameter(Mandatory = $true)][int]$ParentPid,\r\n"
         "  [Parameter(Mandatory = $true)][string]$InstallerPath,\r\n"
         "  [Parameter(Mandatory = $true)][string]$AppPath\r\n"
         ")\r\n"
         "while (Get-Process -Id $ParentPid -ErrorAction SilentlyContinue) {\r\n"
         "  Start-Sleep -Milliseconds 500\r\n"
         "}\r\n"
         "Start-Process -FilePath $InstallerPath -ArgumentList '/VERYSILENT', '/SUPPRESSMSGBOXES', '/NORESTART' "
         "-Verb RunAs -Wait\r\n"
         "if (Test-Path -LiteralPath $AppPath) {\r\n"
         "  Start-Process -FilePath $AppPath\r\n"
         "}\r\n";
}

std::vector<std::string> windowsUpdateScriptArgv(const std::string& script_path, int pid,
                                                 const std::string& installer_path, const std::string& exe_path) {
  return {"powershell.exe", "-ExecutionPolicy", "Bypass", "-WindowStyle", "Hidden", "-File", script_path,
          "-ParentPid", std::to_string(pid), "-InstallerPath", installer_path, "-AppPath", exe_path};
}

std::optional<std::string> PowerShellUpdateInstaller::startScript(const std::string& script_path, int pid,
                                                                  const std::string& installer_path,
                                                                  const std::string& exe_path) {
  base::ProcessOptions options;
  options.argv = windowsUpdateScriptArgv(script_path, pid, installer_path, exe_path);
  const base::DetachedStart started = base::startDetached(options, reaper_);
  if (!started.error.empty()) return started.error;
  return std::nullopt;
}

}  // namespace kestrowan::platform
