/*
 * Runs one document command and writes its answer to the given streams. runDocumentEngine chooses
 * by the first argument and the argument count. extract and fill open their template through
 * openTemplate and answer with a JSON object, markdown and documentText print plain text or one
 * error line with a status, and render passes on the renderer's lines. Apart from the PDF to
 * render, input files are read by readFile under one size limit.
 */
#include "documents/document_engine.h"

#include <filesystem>
#include <map>
#include <optional>
#include <type_traits>

#include "base/child_end.h"
#include "base/json.h"
#include "base/whole_file.h"
#include "documents/hwpx_markdown.h"
#include "documents/odt_text.h"
#include "documents/pdf_text.h"
#include "documents/hwpx_template.h"
#include "documents/pdf_markdown.h"
#include "hwp/document_budget.h"
#include "hwp/engine_document.h"
#include "hwp/hwpx_document.h"
#include "platform/pdf_renderer.h"

namespace kestrowan::documents {
namespace {

constexpr const char* kUsage =
    "사용법: --document-engine extract <서식> | fill <서식> <저장 경로> <값 JSON> | markdown <문서> | "
    "render <PDF> <폴더> | odt <문서> | pdftext <PDF>";
constexpr const char* kTemplateUnreadable = "서식 파일을 읽을 수 없습니다";
constexpr const char* kTemplateNotHwpx = "HWPX 서식으로 열 수 없는 파일입니다";
constexpr const char* kValuesUnreadable = "입력값 파일을 읽을 수 없습니다";
constexpr const char* kValuesInvalid = "입력값이 올바른 JSON 객체가 아닙니다";
constexpr const char* kTargetUnwritten = "채운 서식을 저장하지 못했습니다";
constexpr const char* kDocumentUnreadable = "문서를 읽을 수 없습니다";
constexpr const char* kDocumentUnknown = "HWPX나 PDF로 읽을 수 없는 문서입니다";
constexpr const char* kDocumentEmpty = "문서에서 텍스트를 찾지 못했습니다";

std::optional<std::string> readFile(const std::string& path) {
  // The archive limit holds for whatever is read here, PDFs and the values file included.
  return base::readWholeFile(path, hwp::kHwpxMaxArchiveBytes);
}

bool replaceFile(const std::string& path, const std::string& bytes) { return base::replaceWholeFile(path, bytes); }

base::Json failed(const std::string& error) {
  base::Json answer = base::Json::object();
  answer["success"] = false;
  answer["error"] = error;
  return answer;
}

// The one place where this command hands a file's bytes to the engine's document model: an
// HWPX document to fill, or an EngineDocument to list (a binary HWP is filled by the program
// itself, but listed alike).
template <typename Document>
std::optional<Document> openTemplate(const std::string& path, std::string& error) {
  const std::optional<std::string> bytes = readFile(path);
  if (!bytes) {
    error = kTemplateUnreadable;
    return std::nullopt;
  }
  // One budget for the document, as the program itself opens it.
  auto budget = std::make_shared<hwp::DocumentBudget>();
  std::optional<Document> doc;
  // The two types take the budget differently, one inside its limits and the other as an argument.
  // The choice is made at compile time, so the call meant for the other type is never compiled.
  if constexpr (std::is_same_v<Document, hwp::HwpxDocument>) {
    hwp::HwpxLimits limits;
    limits.budget = budget;
    doc = Document::fromBytes(*bytes, limits);
  } else {
    doc = Document::fromBytes(*bytes, budget);
  }
  // The budget is still held here after a failed open, so it can tell a document that ran past its
  // limit from a file that is no document of this kind.
  if (!doc) error = budget->spent() ? hwp::kDocumentTooLarge : kTemplateNotHwpx;
  return doc;
}

base::Json extract(const std::string& template_path) {
  std::string error;
  auto doc = openTemplate<hwp::EngineDocument>(template_path, error);
  if (!doc) return failed(error);
  base::Json fields = base::Json::array();
  for (const TemplateField& f : templateFields(*doc)) fields.push_back({{"name", f.name}, {"label", f.label}});
  base::Json answer = base::Json::object();
  answer["success"] = true;
  answer["fields"] = std::move(fields);
  return answer;
}

// Text values as they are; any other JSON value as its JSON text, null as nothing.
std::optional<std::map<std::string, std::string>> readValues(const std::string& path, std::string& error) {
  const std::optional<std::string> text = readFile(path);
  if (!text) {
    error = kValuesUnreadable;
    return std::nullopt;
  }
  const std::optional<base::Json> parsed = base::parseJson(*text);
  if (!parsed || !parsed->is_object()) {
    error = kValuesInvalid;
    return std::nullopt;
  }
  std::map<std::string, std::string> values;
  // For example the number 3 becomes "3" and true becomes "true". A null keeps its key with an
  // empty text, so it still takes part in the fill.
  for (const auto& [key, value] : parsed->items())
    values[key] = value.is_string() ? value.get<std::string>() : value.is_null() ? "" : base::dumpJson(value);
  return values;
}

base::Json fill(const std::string& template_path, const std::string& target, const std::string& values_path) {
  std::string error;
  // The values are read before the template, so when both are bad the message is about the values.
  std::optional<std::map<std::string, std::string>> values = readValues(values_path, error);
  if (!values) return failed(error);
  auto doc = openTemplate<hwp::HwpxDocument>(template_path, error);
  if (!doc) return failed(error);
  // A value without a place in the template does not fail the command; its key is listed in the
  // answer.
  const std::vector<std::string> unmatched = fillTemplate(*doc, *values);
  const std::optional<std::string> bytes = doc->toBytes();
  // The filled document is complete in memory before the target is touched, so a failed toBytes
  // leaves an existing target as it was.
  if (!bytes || !replaceFile(target, *bytes)) return failed(kTargetUnwritten);
  base::Json answer = base::Json::object();
  answer["success"] = true;
  answer["unmatched"] = unmatched;
  return answer;
}

int markdown(const std::string& path, std::ostream& out, std::ostream& err) {
  const std::optional<std::string> bytes = readFile(path);
  if (!bytes) {
    err << kDocumentUnreadable << '\n';
    return 1;
  }
  std::optional<std::string> text;
  auto budget = std::make_shared<hwp::DocumentBudget>();
  // Only a file that begins with this mark is read as a PDF; the others are tried as an engine
  // document. The PDF reader is not given the budget, so a PDF it refuses ends as an unknown
  // document with status 1.
  if (bytes->rfind("%PDF-", 0) == 0) text = pdfMarkdown(*bytes);
  else if (std::optional<hwp::EngineDocument> doc = hwp::EngineDocument::fromBytes(*bytes, budget))
    text = hwpxMarkdown(doc->model());
  if (!text) {
    err << (budget->spent() ? hwp::kDocumentTooLarge : kDocumentUnknown) << '\n';
    return budget->spent() ? base::kChildTooLargeStatus : 1;
  }
  // A document that was read but holds no text fails here, whereas documentText prints whatever
  // its reader returns.
  if (text->empty()) {
    err << kDocumentEmpty << '\n';
    return 1;
  }
  out << *text;
  return 0;
}

// The text of one document by `reader`; a refusal is one line on standard error, with the
// too-large status when the document met its budget.
int documentText(const std::string& path, std::ostream& out, std::ostream& err,
                 std::optional<std::string> (*reader)(const std::string&, std::string&)) {
  const std::optional<std::string> bytes = readFile(path);
  if (!bytes) {
    err << kDocumentUnreadable << '\n';
    return 1;
  }
  std::string error;
  const std::optional<std::string> text = reader(*bytes, error);
  if (!text) {
    err << error << '\n';
    // The budget is not visible from here, so the case is recognised by its message. A reader has
    // to set exactly this text for the caller to get the too-large status.
    return error == hwp::kDocumentTooLarge ? base::kChildTooLargeStatus : 1;
  }
  out << *text;
  return 0;
}

}  // namespace

int runDocumentEngine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const std::string command = args.empty() ? "" : args[0];
  // The count includes the command itself, so extract with one path makes 2. A known command with
  // a wrong count matches no branch and ends at the usage line.
  if (command == "extract" && args.size() == 2) {
    out << base::dumpJson(extract(args[1])) << '\n';
    return 0;
  }
  if (command == "fill" && args.size() == 4) {
    out << base::dumpJson(fill(args[1], args[2], args[3])) << '\n';
    return 0;
  }
  if (command == "markdown" && args.size() == 2) return markdown(args[1], out, err);
  if (command == "odt" && args.size() == 2) return documentText(args[1], out, err, readOdtText);
  if (command == "pdftext" && args.size() == 2) return documentText(args[1], out, err, pdfText);
  if (command == "render" && args.size() == 3) {
    const platform::PdfRenderRun run = platform::PopplerPdfRenderer().render(args[1], args[2]);
    out << run.output;
    // A refused PDF also ends with status 0, so the caller has to look for this line after the
    // renderer's own output.
    if (!run.reason.empty()) out << "REASON:" << run.reason << '\n';
    return 0;
  }
  err << kUsage << '\n';
  return 1;
}

}  // namespace kestrowan::documents
