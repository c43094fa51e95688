#include "documents/draft_page_names.h"

#include <system_error>

namespace kestrowan::documents {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPage = "_page";
constexpr std::string_view kSave = "_v";
constexpr std::string_view kExtension = ".webp";
constexpr std::string_view kTemporary = ".tmp-";
constexpr size_t kMaxDigits = 9;

// Reads the run of digits at the front of `s`; the count of characters taken, or 0 when there
// is none or it is too long to be a counter.
size_t readNumber(std::string_view s, size_t& value) {
  size_t n = 0;
  value = 0;
  while (n < s.size() && n < kMaxDigits + 1 && s[n] >= '0' && s[n] <= '9') value = value * 10 + static_cast<size_t>(s[n++] - '0');
  if (n == 0 || n > kMaxDigits) return 0;
  return n;
}

// "_page<N>.webp" with its optional temporary ending, as the whole of `tail`.
bool readPageTail(std::string_view tail, DraftPageName& out) {
  if (!tail.starts_with(kPage)) return false;
  tail.remove_prefix(kPage.size());
  const size_t digits = readNumber(tail, out.page);
  if (digits == 0 || out.page == 0) return false;
  tail.remove_prefix(digits);
  if (!tail.starts_with(kExtension)) return false;
  tail.remove_prefix(kExtension.size());
  if (tail.empty()) return true;
  out.temporary = tail.starts_with(kTemporary) && tail.size() > kTemporary.size();
  return out.temporary;
}

// "_v<k>" followed by the page tail, or the page tail alone.
bool readTail(std::string_view tail, DraftPageName& out) {
  if (tail.starts_with(kSave)) {
    const size_t digits = readNumber(tail.substr(kSave.size()), out.save);
    if (digits > 0 && out.save > 0 && readPageTail(tail.substr(kSave.size() + digits), out)) return true;
    out.save = 0;
  }
  return readPageTail(tail, out);
}

}  // namespace

std::optional<DraftPageName> readDraftPageName(std::string_view file_name, std::string_view draft_id) {
  if (draft_id.empty() || !file_name.starts_with(draft_id)) return std::nullopt;
  DraftPageName out;
  if (!readTail(file_name.substr(draft_id.size()), out)) return std::nullopt;
  out.draft_id = std::string(draft_id);
  return out;
}

std::optional<DraftPageName> readDraftPageName(std::string_view file_name) {
  // The id is what stands before the last "_page" that begins a valid tail, less a save counter.
  for (size_t at = file_name.rfind(kPage); at != std::string_view::npos && at > 0;
       at = at == 0 ? std::string_view::npos : file_name.rfind(kPage, at - 1)) {
    DraftPageName tail;
    if (!readPageTail(file_name.substr(at), tail)) continue;
    std::string_view id = file_name.substr(0, at);
    if (const size_t v = id.rfind(kSave); v != std::string_view::npos && v > 0) {
      size_t save = 0;
      const std::string_view digits = id.substr(v + kSave.size());
      if (readNumber(digits, save) == digits.size() && save > 0) {
        tail.save = save;
        id = id.substr(0, v);
      }
    }
    tail.draft_id = std::string(id);
    return tail;
  }
  return std::nullopt;
}

void removePageFilesIn(const fs::path& dir, const std::set<std::string>& keep) {
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    if (!readDraftPageName(path.filename().string()) || keep.count(path.string())) continue;
    std::error_code type_ec;
    if (it->is_symlink(type_ec) || !it->is_regular_file(type_ec)) continue;
    std::error_code remove_ec;
    fs::remove(path, remove_ec);
  }
}

}  // namespace kestrowan::documents
