#pragma once
// The per-user autostart entry that starts the program at sign-in. It is written when missing or
// when it starts another executable, and never removed. On this system it is an XDG autostart
// desktop entry; the Windows form (a value under the user's Run key) lives beside it.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/process_runner.h"

namespace kestrowan::platform {

inline constexpr const char* kAutostartName = "KestrowanDerezor";
inline constexpr const char* kWindowsRunKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

class Autostart {
 public:
  virtual ~Autostart() = default;
  // Makes the entry start `executable`; true when it had to be written.
  virtual bool ensureEntry(const std::filesystem::path& executable) = 0;
};

// "<dir>/KestrowanDerezor.desktop"; dir defaults to $XDG_CONFIG_HOME/autostart (~/.config/autostart).
class XdgAutostart : public Autostart {
 public:
  XdgAutostart();
  explicit XdgAutostart(std::filesystem::path dir);
  bool ensureEntry(const std::filesystem::path& executable) override;
  std::filesystem::path entryPath() const;

 private:
  std::filesystem::path dir_;
};

// The Exec value that starts `executable` with no arguments, quoted and escaped for a desktop entry.
std::string desktopExecValue(const std::filesystem::path& executable);

using ProcessRunFn = std::function<base::ProcessResult(const base::ProcessOptions&)>;

// Windows: `reg query` for the value, then `reg add` when its output lacks the path.
class WindowsRunAutostart : public Autostart {
 public:
  explicit WindowsRunAutostart(ProcessRunFn run = base::runProcess);
  bool ensureEntry(const std::filesystem::path& executable) override;

 private:
  ProcessRunFn run_;
};

std::vector<std::string> windowsRunQueryArgs();
std::vector<std::string> windowsRunAddArgs(const std::string& executable);

// The running executable with symbolic links resolved; empty when it cannot be determined.
std::filesystem::path currentExecutable();

// Registers the running executable; every failure is silent.
void registerStartup(Autostart& autostart, const std::function<std::filesystem::path()>& executable = currentExecutable);

}  // namespace kestrowan::platform
