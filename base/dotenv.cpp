/*
 * Opens a settings file once, checks owner and mode on that descriptor, reads it to the end and
 * only then parses it, so a refused or half-read file sets nothing. Each line is trimmed, split at
 * its first '=' and passed by name through `allowed` before unquote decodes the value and setenv
 * stores it. The environment is shared by the whole process, so load before other threads read it.
 */
#include "base/dotenv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>

#include "base/file_owner.h"
#include "base/unique_fd.h"

namespace kestrowan::base {
namespace {

// '\r' counts as blank, so a CRLF file leaves no stray byte at the end of a value.
std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// `"value" # note` -> `"value"`: a comment after the closing quote is not part of the value.
std::string dropCommentAfterQuote(const std::string& raw) {
  if (raw.empty() || (raw.front() != '"' && raw.front() != '\'')) return raw;
  for (size_t i = 1; i < raw.size(); ++i) {
    // In double quotes a backslash shields the next character, so `"a\"b" # x` ends at the third
    // quote, not the escaped one; single quotes have no escapes.
    if (raw.front() == '"' && raw[i] == '\\') {
      ++i;
    } else if (raw[i] == raw.front()) {
      const std::string rest = trim(raw.substr(i + 1));
      // `"a" b` comes back whole and keeps its quotes, since unquote then finds no closing quote
      // at the end.
      return rest.empty() || rest[0] == '#' ? raw.substr(0, i + 1) : raw;
    }
  }
  return raw;
}

std::string unquote(const std::string& quoted_or_plain) {
  const std::string raw = dropCommentAfterQuote(quoted_or_plain);
  if (raw.size() >= 2 && raw.front() == '\'' && raw.back() == '\'') return raw.substr(1, raw.size() - 2);
  if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') {
    std::string out;
    for (size_t i = 1; i + 1 < raw.size(); ++i) {
      // The backslash in `"a\"` has only the final quote after it, so it is kept as text.
      if (raw[i] == '\\' && i + 2 < raw.size()) {
        const char n = raw[++i];
        out += n == 'n' ? '\n' : n == 'r' ? '\r' : n == 't' ? '\t' : n;
      } else {
        out += raw[i];
      }
    }
    return out;
  }
  // Unquoted: an inline comment starts at " #".
  const auto hash = raw.find(" #");
  // `abc#def` has no space before its '#' and stays whole.
  return trim(hash == std::string::npos ? raw : raw.substr(0, hash));
}

}  // namespace

bool isDotEnvSetting(std::string_view name) {
  static constexpr std::string_view kNames[] = {
      "KESTROWAN_UI_PORT",  "KESTROWAN_HEADLESS", "ENDPOINTS_METADATA_URL", "FORCE_SYNC_URL",
      "PERSONAL_SYNC_SERVER_URL", "ADMIN_WEB_BASE_URL", "SCHOOL_SYNC_API_KEY", "OLLAMA_HOST",
      "NEIS_API_BASE_URL",  "NEIS_API_KEY"};
  for (const auto known : kNames) {
    if (name == known) return true;
  }
  return false;
}

DotEnvLoad loadDotEnv(const std::filesystem::path& file, const std::function<bool(std::string_view)>& allowed) {
  DotEnvLoad load;
  // O_NOFOLLOW and fstat on the opened file: what is checked is what is read.
  const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd.valid()) {
    // No file leaves the default kMissing; other failures, such as ELOOP for a link, are refusals.
    if (errno != ENOENT && errno != ENOTDIR) {
      load.outcome = DotEnvLoad::Outcome::kRefused;
      load.reason = file.string() + ": " + std::strerror(errno);
    }
    return load;
  }
  struct stat st {};
  // Stands if fstat fails; otherwise an empty result from whyNotOurs lets the read go on.
  std::optional<std::string_view> why = "cannot be read";
  if (::fstat(fd.get(), &st) == 0) why = whyNotOurs(st, GroupWrite::kRefused);
  if (why) {
    load.outcome = DotEnvLoad::Outcome::kRefused;
    load.reason = file.string() + ": " + std::string(*why);
    return load;
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      load.outcome = DotEnvLoad::Outcome::kRefused;
      load.reason = file.string() + ": " + std::strerror(errno);
      return load;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  load.outcome = DotEnvLoad::Outcome::kLoaded;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("export ", 0) == 0) line = trim(line.substr(7));
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = trim(line.substr(0, eq));
    if (key.empty()) continue;
    if (!allowed(key)) {
      // With kLoaded, reason is a list such as `PATH, LD_PRELOAD`.
      load.reason += (load.reason.empty() ? "" : ", ") + key;
      continue;
    }
    const std::string value = unquote(trim(line.substr(eq + 1)));
    setenv(key.c_str(), value.c_str(), 0);
  }
  return load;
}

}  // namespace kestrowan::base
