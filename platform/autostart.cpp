/*
 * Keeps the sign-in entry pointing at the running executable. registerStartup finds the path and
 * hands it to an Autostart, which looks at what is stored and writes only when the wanted command
 * is not there. The desktop form has two layers: quoting for Exec, then string escapes for the
 * file. readExec undoes only the outer layer, so its result can be compared directly with that of
 * desktopExecValue.
 */
#include "platform/autostart.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "base/whole_file.h"

namespace kestrowan::platform {
namespace {

std::filesystem::path defaultAutostartDir() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, as the XDG rules ask, and HOME is tried next. With
  // neither usable the path is empty, which makes ensureEntry do nothing.
  if (config && *config == '/') return std::filesystem::path(config) / "autostart";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::filesystem::path(home) / ".config" / "autostart";
  return {};
}

// Undoes the string escapes of a desktop entry value (\s \n \t \r \\).
std::string unescapeValue(std::string_view raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it is.
    if (raw[i] != '\\' || i + 1 == raw.size()) {
      out += raw[i];
      continue;
    }
    switch (raw[++i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      // An unknown escape keeps both characters, so \q stays \q.
      default: out += '\\'; out += raw[i]; break;
    }
  }
  return out;
}

// Spaces are left alone, though unescapeValue also accepts \s. Whatever is written here reads back
// unchanged.
std::string escapeValue(std::string_view value) {
  std::string out;
  for (const char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c; break;
    }
  }
  return out;
}

// The unescaped Exec value of the main group, or nullopt when the file or key is missing.
std::optional<std::string> readExec(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::string line;
  bool in_main_group = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.front() == '[') {
      // Other groups, such as those for desktop actions, may have an Exec of their own, so the key
      // counts only under this exact heading.
      in_main_group = line == "[Desktop Entry]";
      continue;
    }
    if (in_main_group && line.rfind("Exec=", 0) == 0) return unescapeValue(std::string_view(line).substr(5));
  }
  return std::nullopt;
}

}  // namespace

std::string desktopExecValue(const std::filesystem::path& executable) {
  // Inside the double quotes of an Exec argument, " ` $ \ take a backslash; % is doubled so it is
  // not read as a field code.
  std::string quoted = "\"";
  // For /opt/a$b%c the result is "/opt/a\$b%%c" with its quotes. escapeValue later doubles the
  // backslash, so the file holds \\$ at that place.
  for (const char c : executable.native()) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

XdgAutostart::XdgAutostart() : dir_(defaultAutostartDir()) {}
XdgAutostart::XdgAutostart(std::filesystem::path dir) : dir_(std::move(dir)) {}

std::filesystem::path XdgAutostart::entryPath() const { return dir_ / (std::string(kAutostartName) + ".desktop"); }

bool XdgAutostart::ensureEntry(const std::filesystem::path& executable) {
  if (dir_.empty() || executable.empty()) return false;
  const std::string exec = desktopExecValue(executable);
  // A missing file or key gives nullopt, which equals no string, so the entry is written. Only
  // Exec is compared: while the path stays the same, other edits by the user, such as switching
  // the entry off, survive.
  if (readExec(entryPath()) == exec) return false;

  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  if (ec) return false;
  std::ostringstream text;
  text << "[Desktop Entry]\n"
       << "Type=Application\n"
       << "Name=kestrowan\n"
       << "Exec=" << escapeValue(exec) << "\n"
       << "Terminal=false\n"
       << "X-GNOME-Autostart-enabled=true\n";
  // Replaced whole, so a session starting meanwhile never reads half a file.
  return base::replaceWholeFile(entryPath(), text.str());
}

std::vector<std::string> windowsRunQueryArgs() { return {"reg", "query", kWindowsRunKey, "/v", kAutostartName}; }

std::vector<std::string> windowsRunAddArgs(const std::string& executable) {
  // /f overwrites an existing value without asking; otherwise reg would wait for a confirmation
  // nobody can give.
  return {"reg", "add", kWindowsRunKey, "/v", kAutostartName, "/t", "REG_SZ", "/d", executable, "/f"};
}

WindowsRunAutostart::WindowsRunAutostart(ProcessRunFn run) : run_(std::move(run)) {}

bool WindowsRunAutostart::ensureEntry(const std::filesystem::path& executable) {
  const std::string path = executable.string();
  base::ProcessOptions query;
  query.argv = windowsRunQueryArgs();
  const base::ProcessResult found = run_(query);
  // reg query prints the name and type along with the data, so the path is searched for within the
  // output. The query fails when the value does not exist, which also leads to the add.
  if (found.success() && found.out.find(path) != std::string::npos) return false;
  base::ProcessOptions add;
  add.argv = windowsRunAddArgs(path);
  run_(add);  // its outcome is not reported: autostart never stops start-up
  return true;
}

std::filesystem::path currentExecutable() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return {};
  // canonical needs the file to exist. If the executable was deleted while running, this fails and
  // the result is empty, so no entry is made for a path that is gone.
  std::filesystem::path resolved = std::filesystem::canonical(exe, ec);
  if (ec) return {};
  return resolved;
}

void registerStartup(Autostart& autostart, const std::function<std::filesystem::path()>& executable) {
  try {
    const std::filesystem::path exe = executable();
    if (exe.empty()) return;
    autostart.ensureEntry(exe);
  } catch (...) {
    // Autostart is a convenience; nothing about it may disturb start-up.
  }
}

}  // namespace kestrowan::platform
