/*
 * Reads a local template for preview and writes filled copies of it through the word processor's
 * automation object. Loading extracts the text, collects its markers and renders the pages through
 * the two converters. Both fill methods queue a job for the worker: it opens the template, puts
 * the text in, saves to the output path, closes the template and then pauses before answering. The
 * opened template is held by a scoped object that the jobs destroy before the pause. Jobs capture
 * their arguments by value, because a job can outlast the call that queued it.
 */
#include "documents/hwp_fill.h"

#include <re2/re2.h>

#include <filesystem>
#include <memory>
#include <set>
#include <thread>

#include "base/base64.h"
#include "base/log.h"
#include "base/utf8_text.h"
#include "base/whole_file.h"
#include "documents/save_failure_reason.h"
#include "hwp/hwpx_automation.h"
#include "hwp/hwpx_document.h"

namespace kestrowan::documents {
namespace {

namespace fs = std::filesystem;
using hwp::DispatchPtr;
using hwp::Variant;
using hwp::comGetProp;
using hwp::isVariantTrue;

// Matches "{{name}}" with optional blanks inside the braces. The name cannot hold "}", so a match
// never runs on into a later marker. The pattern is compiled once, on first use.
const RE2& markerPattern() {
  static const RE2 pattern(R"(\{\{\s*([^}]+)\s*\}\})");
  return pattern;
}

// The double-brace form must come before the single one. At the start of "{{a}}" the single form
// would also match, but only "{{a}", leaving a stray brace in the document after the replacement.
const RE2& placeholderPattern() {
  static const RE2 pattern(R"((\{\{[^}]+\}\}|\[[^\]]+\]|<[^>]+>|\{[^}]+\}|【[^】]+】))");
  return pattern;
}

constexpr std::chrono::milliseconds kReleaseWait{500};

Variant text(std::string s) { return Variant(std::move(s)); }
Variant number(int32_t n) { return Variant(n); }

std::string lastPathElement(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The whole template; nullopt when it is no regular file, is past the archive cap or cannot be read.
std::optional<std::string> readWhole(const std::string& path) {
  return base::readWholeFile(path, hwp::kHwpxMaxArchiveBytes);
}

// The template opened on the worker's automation object, closed with Clear on every way out so
// the template stays unchanged and the object is ready for the next job.
class OpenTemplate {
 public:
  // Callers must check error() before using the accessors, which dereference pointers that stay
  // null after a failure. When opening fails the object is let go, so the destructor does not
  // clear a document that was never opened. When only the actions are missing it is kept, because
  // the template is open and must still be closed.
  OpenTemplate(HwpWorker& worker, const std::string& path, const char* missing_actions) : format_(templateOpenFormat(path)) {
    error_ = worker.ensureHwpObject();
    if (!error_.empty()) return;
    hwp_ = worker.hwpObject();
    if (!isVariantTrue(hwp_->call("Open", {text(path), text(format_), text("forceopen:true")}))) {
      error_ = kFillTemplateUnopened;
      hwp_.reset();
      return;
    }
    hwp_->call("MovePos", {number(2), number(0), number(0)});
    action_ = comGetProp(*hwp_, "HAction");
    sets_ = comGetProp(*hwp_, "HParameterSet");
    if (!action_ || !sets_) error_ = missing_actions;
  }
  // The action and parameter objects belong to the open document's session, so they are released
  // before Clear.
  ~OpenTemplate() {
    action_.reset();
    sets_.reset();
    if (hwp_) hwp_->call("Clear", {number(1)});
  }
  OpenTemplate(const OpenTemplate&) = delete;
  OpenTemplate& operator=(const OpenTemplate&) = delete;

  const std::string& error() const { return error_; }
  hwp::Dispatch& hwp() { return *hwp_; }
  hwp::Dispatch& action() { return *action_; }
  hwp::Dispatch& sets() { return *sets_; }
  const std::string& format() const { return format_; }

  // The parameter set of `name` and its item set; nullopt when either is missing.
  std::optional<std::pair<DispatchPtr, DispatchPtr>> parameterSet(const std::string& name) {
    DispatchPtr set = comGetProp(*sets_, name);
    if (!set) return std::nullopt;
    DispatchPtr items = comGetProp(*set, "HSet");
    if (!items) return std::nullopt;
    return std::make_pair(set, items);
  }

  // Whether the text found a place; true when the automation does not say (the word processor).
  bool putFieldText(const std::string& field, const std::string& value) {
    const hwp::DispatchResult r = hwp_->call("PutFieldText", {text(field), text(value)});
    const bool* placed = std::get_if<bool>(&r.value);
    // A failed call counts as not placed, so the caller goes by the marker replacement alone. In
    // replacedAny a failed reading counts as changed, so a key is not reported on missing
    // evidence.
    return r.failed() ? false : placed ? *placed : true;
  }
  // Whether the last replacement changed anything; true when the automation does not say.
  bool replacedAny() {
    const hwp::DispatchResult r = hwp_->get(hwp::kReplaceCountProperty);
    const int32_t* count = std::get_if<int32_t>(&r.value);
    return r.failed() || !count || *count > 0;
  }

  void replaceAll(const DispatchPtr& items, const std::string& find, const std::string& replacement, int32_t direction) {
    // GetDefault loads the action's defaults into the set, so it comes first; called later it
    // would overwrite the items set below.
    action_->call("GetDefault", {text("AllReplace"), items});
    items->call("SetItem", {text("FindString"), text(find)});
    // Only the replacement gets its line breaks changed. The search text has to stay exactly as it
    // stands in the document.
    items->call("SetItem", {text("ReplaceString"), text(normaliseLineBreaks(replacement))});
    items->call("SetItem", {text("IgnoreMessage"), number(1)});
    items->call("SetItem", {text("MatchCase"), number(0)});
    items->call("SetItem", {text("Direction"), number(direction)});
    action_->call("Execute", {text("AllReplace"), items});
  }

  // Saves to the output in the template's format; the error text, empty when saved.
  std::string saveAs(const std::string& output, const char* failed) {
    if (auto file = parameterSet("HFileOpenSave")) {
      action_->call("GetDefault", {text("FileSaveAs_S"), file->second});
      file->first->put("filename", text(output));
      file->first->put("Format", text(format_));
      // The reason is asked for right after the failed save, while the template is still open and
      // its object available.
      if (!isVariantTrue(action_->call("Execute", {text("FileSaveAs_S"), file->second}))) return withSaveFailureReason(*hwp_, failed);
      return "";
    }
    hwp_->call("SaveAs", {text(output), text(format_), text("")});
    return "";
  }

 private:
  const std::string format_;
  std::string error_;
  DispatchPtr hwp_, action_, sets_;
};

}  // namespace

// Lists each marker once, in order of first appearance. "{{a}}" and "{{ a }}" count as two,
// because the exact text is needed later to find them in the document.
std::vector<std::string> collectMarkers(const std::string& text) {
  std::vector<std::string> markers;
  std::set<std::string> seen;
  re2::StringPiece rest(text);
  const RE2& pattern = markerPattern();
  // The whole match is the marker, braces and blanks included.
  while (!rest.empty()) {
    re2::StringPiece whole;
    if (!pattern.Match(rest, 0, rest.size(), RE2::UNANCHORED, &whole, 1)) break;
    std::string marker(whole);
    if (seen.insert(marker).second) markers.push_back(std::move(marker));
    // Drops everything up to the end of the match. In "ab{{x}}c" the match starts at 2 and is 5
    // long, so 7 bytes go and "c" remains. A match is never empty, so the loop always advances.
    rest.remove_prefix(static_cast<size_t>(whole.data() - rest.data()) + whole.size());
  }
  return markers;
}

// Position decides before form: "Dear <name>, {{date}}" gives "<name>". The brackets are part of
// the result, so replacing it removes them too.
std::optional<std::string> leftmostPlaceholder(const std::string& text) {
  std::string found;
  if (!RE2::PartialMatch(text, placeholderPattern(), &found)) return std::nullopt;
  return found;
}

// Makes every line feed a CR LF pair without doubling existing ones. In "a\r\nb" the CR is skipped
// and the LF then writes both; "a\nb" gives the same result. A CR with no LF after it is kept as
// it is.
std::string normaliseLineBreaks(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n') out += '\r';
    out += text[i];
  }
  return out;
}

// A key may be a field name or a ready marker. "name" gives the field "name" and the marker
// "{{name}}"; "{{name}}" has no field and is searched for as it stands, blanks included.
ValuePlace valuePlace(const std::string& key) {
  if (key.rfind("{{", 0) == 0) return {"", key};
  return {key, "{{" + key + "}}"};
}

std::string templateOpenFormat(const std::string& path) {
  const std::string name = lastPathElement(path);
  // Searching only the last path element keeps a dot in a folder name from counting as the
  // extension. "form.HWPX" opens as HWPX, and a name without a dot as HWP.
  const size_t dot = name.rfind('.');
  return dot != std::string::npos && base::toLowerAscii(name.substr(dot)) == ".hwpx" ? "HWPX" : "HWP";
}

void HwpFill::defaultSleep(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }

FillHwpTemplateResult HwpFill::answer(const std::string& job_error, std::vector<std::string> unmatched) const {
  FillHwpTemplateResult result;
  result.success = job_error.empty();
  result.error = job_error;
  // A failed job carries no list, since its keys were perhaps not all tried.
  if (result.success) result.unmatched = std::move(unmatched);
  return result;
}

LocalHwpInfo HwpFill::LoadLocalHwpInfo(const std::string& path) {
  LocalHwpInfo info;
  std::error_code ec;
  // Checked apart from the reading, so that a missing file and an unreadable one get different
  // messages.
  if (!fs::exists(fs::status(path, ec))) {
    info.error = kFillFileMissing;
    return info;
  }
  const std::optional<std::string> bytes = readWhole(path);
  if (!bytes) {
    info.error = kFillFileUnreadable;
    return info;
  }
  const std::string data = base::base64Encode(*bytes);
  const std::string name = lastPathElement(path);

  // A failed extraction is tolerated and leaves the text and markers empty, because the pages
  // alone still make a preview. Markers are collected before the text is moved out.
  if (HwpTextResult text = convert_.ConvertHwpToText(name, data); text.success) {
    info.extracted = collectMarkers(text.text);
    info.text = std::move(text.text);
  }
  HwpPagesResult pages = pages_.ConvertHwpToPages(name, data);
  if (!pages.success) {
    // A fresh record, so that the text already extracted is not returned beside the error.
    LocalHwpInfo failed;
    failed.error = kFillPreviewFailed + pages.error;
    return failed;
  }
  info.success = true;
  info.pages = std::move(pages.pages);
  return info;
}

FillHwpTemplateResult HwpFill::FillHwpTemplateMulti(const std::string& templatePath,
                                                    const std::map<std::string, std::string>& values,
                                                    const std::string& outputPath) {
  // The job owns copies: it may still run after this call has given up on it.
  // The map's sorted order, so the same values always fill the same way.
  auto unmatched = std::make_shared<std::vector<std::string>>();
  const std::string error = jobs_.fill([worker = &jobs_.worker(), sleep = sleep_, templatePath, values = values,
                                        outputPath, unmatched]() -> std::string {
    std::string error;
    {
      // The braces end the template's life before the pause: it is cleared first, and the wait
      // then runs with the document closed.
      OpenTemplate doc(*worker, templatePath, kFillInternalError);
      if (!doc.error().empty()) return doc.error();
      if (auto find = doc.parameterSet("HFindReplace")) {
        for (const auto& [key, value] : values) {
          const ValuePlace place = valuePlace(key);
          const bool in_field = !place.field.empty() && doc.putFieldText(place.field, value);
          // Runs even when the field took the value, so a template that holds both a field and a
          // marker of that name gets both filled.
          doc.replaceAll(find->second, place.marker, value, 2);
          // A key is unmatched only when neither way placed it. The count describes the last
          // replacement, so it has to be read before the next key's.
          if (!in_field && !doc.replacedAny()) unmatched->push_back(key);
        }
      }
      error = doc.saveAs(outputPath, kFillSaveFailed);
      if (!error.empty()) return error;
    }
    sleep(kReleaseWait);
    return "";
  });
  // Read only once the job has answered; a job given up on keeps its own list.
  return answer(error, error.empty() ? *unmatched : std::vector<std::string>{});
}

// Finds what to replace before the fill is queued, by converting the template to text first. If it
// cannot be read or converted, or holds no placeholder, the content is added under a heading
// instead.
FillHwpTemplateResult HwpFill::FillHwpTemplate(const std::string& templatePath, const std::string& content,
                                               const std::string& outputPath) {
  std::optional<std::string> placeholder;
  if (std::optional<std::string> bytes = readWhole(templatePath)) {
    HwpTextResult text = convert_.ConvertHwpToText(lastPathElement(templatePath), base::base64Encode(*bytes));
    if (text.success) {
      placeholder = leftmostPlaceholder(text.text);
      // The default marker here is only for the log line; the job does not search for it when
      // nothing was detected.
      base::consolePrint("DETECTED TARGET STRING: " + placeholder.value_or("{{내용}}") +
                         " DETECTED: " + (placeholder ? "true" : "false"));
    }
  }

  return answer(jobs_.fill([worker = &jobs_.worker(), sleep = sleep_, templatePath, content, outputPath,
                            placeholder]() -> std::string {
    {
      OpenTemplate doc(*worker, templatePath, kFillApiUnavailable);
      if (!doc.error().empty()) return doc.error();
      if (placeholder) {
        // Only the leftmost placeholder's text is searched for, but every occurrence of it is
        // replaced. Other placeholders stay in the document.
        if (auto find = doc.parameterSet("HFindReplace")) doc.replaceAll(find->second, *placeholder, content, 0);
      } else {
        doc.hwp().call("MovePos", {number(3), number(0), number(0)});
        if (auto insert = doc.parameterSet("HInsertText")) {
          doc.action().call("GetDefault", {text("InsertText"), insert->second});
          // The heading follows two line breaks, which set it apart from the existing text. Only
          // the content needs its line breaks changed, as the fixed parts are already written with
          // CR LF.
          insert->second->call("SetItem", {text("Text"), text(std::string("\r\n\r\n") + kFillAppendHeading + "\r\n" +
                                                              normaliseLineBreaks(content))});
          doc.action().call("Execute", {text("InsertText"), insert->second});
        }
      }
      // Returning from inside the braces still closes the template through its destructor; only
      // the pause is skipped.
      if (std::string error = doc.saveAs(outputPath, kFillResultUnsaved); !error.empty()) return error;
    }
    sleep(kReleaseWait);
    return "";
  }));
}

}  // namespace kestrowan::documents
