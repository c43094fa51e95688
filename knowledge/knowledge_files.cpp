/*
 * Derives a document's local file name, its request path and the folder that holds the files.
 * getSafeExt picks an extension, which knowledgeFileName joins to the id once both are known to
 * name a single folder entry. The text functions depend on their arguments alone, while
 * getKnowledgeDir also touches the disk.
 */
#include "knowledge/knowledge_files.h"

#include <sys/stat.h>

#include <system_error>

#include "base/utf8_text.h"
#include "core/private_files.h"
#include "core/profile_dir.h"
#include "core/secure_paths.h"

namespace kestrowan::knowledge {
namespace {

// Names from Windows machines may separate folders with either slash.
std::string_view lastElement(std::string_view path) {
  const auto cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string_view extensionOf(std::string_view path) {
  const std::string_view last = lastElement(path);
  // The last dot decides: "a.tar.gz" gives ".gz", and "name." gives "." alone.
  const auto dot = last.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : last.substr(dot);
}

bool keptInSegment(unsigned char c) {
  // Plain ranges keep the answer independent of the locale, which isalnum would not.
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-': case '_': case '.': case '~': case '$': case '&': case '+': case ':': case '=': case '@':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string getSafeExt(std::string_view original_filename, std::string_view file_url) {
  std::string_view ext = extensionOf(original_filename);
  if (ext.empty()) ext = extensionOf(file_url);
  if (!ext.empty()) return std::string(ext);
  // The whole text is searched, folders included, so "/pdf/12" also gives ".pdf".
  const bool pdf = base::toLowerAscii(original_filename).find("pdf") != std::string::npos ||
                   base::toLowerAscii(file_url).find("pdf") != std::string::npos;
  return pdf ? ".pdf" : ".hwp";
}

bool isPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The length 3 is needed: a view built from the bare literal would end before the NUL and not
  // search for it.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::optional<std::string> knowledgeFileName(std::string_view doc_id, std::string_view ext) {
  if (!isPlainName(doc_id)) return std::nullopt;
  if (ext.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return std::nullopt;
  std::string name = std::string(doc_id) + std::string(ext);
  if (!isPlainName(name)) return std::nullopt;
  return name;
}

std::string encodeFilePath(std::string_view file_url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : file_url) {
    const auto c = static_cast<unsigned char>(ch);
    // Works byte by byte, so 0xED becomes "%ED" and a Korean letter takes three escapes. The
    // percent sign is encoded too, so the input must be the raw path: "%20" would become "%2520".
    if (c == '/' || keptInSegment(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  if (out.empty() || out.front() != '/') out.insert(out.begin(), '/');
  return out;
}

std::filesystem::path getKnowledgeDir(const std::filesystem::path& override_dir) {
  std::filesystem::path dir;
  if (!override_dir.empty()) {
    dir = override_dir;
  } else if (const auto profile = core::profileDir()) {
    dir = *profile / kKnowledgeFilesFolder;
  } else {
    dir = core::executableDir().value_or(".") / kKnowledgeFilesFolder;
  }
  // A failure shows later, when a file cannot be written or found.
  core::ensurePrivateDirectory(dir);
  return dir;
}

}  // namespace kestrowan::knowledge
