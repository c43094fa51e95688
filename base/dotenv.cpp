#include "base/dotenv.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace kestrowan::base {
namespace {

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
    if (raw.front() == '"' && raw[i] == '\\') {
      ++i;
    } else if (raw[i] == raw.front()) {
      const std::string rest = trim(raw.substr(i + 1));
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
  return trim(hash == std::string::npos ? raw : raw.substr(0, hash));
}

}  // namespace

bool loadDotEnv(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("export ", 0) == 0) line = trim(line.substr(7));
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = trim(line.substr(0, eq));
    if (key.empty()) continue;
    const std::string value = unquote(trim(line.substr(eq + 1)));
    setenv(key.c_str(), value.c_str(), 0);
  }
  return !in.bad();
}

}  // namespace kestrowan::base
