#include "documents/odt_text.h"

#include <re2/re2.h>
#include <zip.h>

#include <memory>
#include <string_view>
#include <utility>

#include "base/utf8_text.h"
#include "hwp/hwpx_document.h"

namespace kestrowan::documents {
namespace {

struct ZipSourceFree {
  void operator()(zip_source_t* s) const { zip_source_free(s); }
};
struct ZipDiscard {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileClose {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// The five entities of XML, each decoded where it stands, in one pass into a new text: what a
// decoded "&amp;" leaves ("&lt;" from "&amp;lt;") stays literal.
std::string decodeEntities(std::string_view text) {
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const size_t amp = text.find('&', at);
    out.append(text.substr(at, amp == std::string_view::npos ? std::string_view::npos : amp - at));
    if (amp == std::string_view::npos) break;
    at = amp + 1;
    char decoded = '&';
    for (const auto& [name, c] : kEntities) {
      if (text.compare(amp, name.size(), name) == 0) {
        decoded = c;
        at = amp + name.size();
        break;
      }
    }
    out += decoded;
  }
  return out;
}

// content.xml of the archive; the error message when it cannot be had.
std::optional<std::string> odtContent(const std::string& bytes, std::string& error) {
  zip_error_t zerr;
  zip_error_init(&zerr);
  std::unique_ptr<zip_source_t, ZipSourceFree> source(zip_source_buffer_create(bytes.data(), bytes.size(), 0, &zerr));
  std::unique_ptr<zip_t, ZipDiscard> archive;
  if (source) {
    archive.reset(zip_open_from_source(source.get(), ZIP_RDONLY, &zerr));
    if (archive) source.release();  // the archive owns it now
  }
  zip_error_fini(&zerr);
  if (!archive) {
    error = kOdtOpenFailed;
    return std::nullopt;
  }
  // The same bounds as for HWPX documents: a small archive may not cost gigabytes.
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count < 0 || static_cast<size_t>(count) > hwp::kHwpxMaxEntries) {
    error = kOdtOpenFailed;
    return std::nullopt;
  }
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(archive.get(), i, 0);
    if (!name || std::string_view(name) != "content.xml") continue;
    std::unique_ptr<zip_file_t, ZipFileClose> file(zip_fopen_index(archive.get(), i, 0));
    if (!file) {
      error = kOdtContentOpenFailed;
      return std::nullopt;
    }
    std::string content;
    char buffer[65536];
    zip_int64_t n;
    // The declared size is not trusted: reading stops at the limit whatever it says.
    while ((n = zip_fread(file.get(), buffer, sizeof buffer)) > 0) {
      if (content.size() + static_cast<size_t>(n) > hwp::kHwpxMaxPartBytes) {
        n = -1;
        break;
      }
      content.append(buffer, static_cast<size_t>(n));
    }
    if (n < 0) {
      error = kOdtContentReadFailed;
      return std::nullopt;
    }
    return content;
  }
  error = kOdtNoContent;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> readOdtText(const std::string& bytes, std::string& error) {
  std::optional<std::string> content = odtContent(bytes, error);
  if (!content) return std::nullopt;
  static const RE2 kBlockEnd("</text:[ph]>");
  static const RE2 kTag("<[^>]+>");
  static const RE2 kBlankRun("\n{3,}");
  std::string text = std::move(*content);
  RE2::GlobalReplace(&text, kBlockEnd, "\n");
  RE2::GlobalReplace(&text, kTag, "");
  text = decodeEntities(text);
  RE2::GlobalReplace(&text, kBlankRun, "\n\n");
  text = base::trimSpace(text);
  if (text.empty()) {
    error = kOdtEmpty;
    return std::nullopt;
  }
  return text;
}

}  // namespace kestrowan::documents
