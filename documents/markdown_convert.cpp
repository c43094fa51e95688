/*
 * Turns a base64 file into text by a route chosen from its extension, and reports failures in the
 * result. HWP and PDF data goes to parseWithQuenlo first, whose second value says whether a
 * built-in extractor may still follow. Word and PowerPoint files become PDFs first and then take
 * the PDF route. The ODT and PDF extractors run as engine commands on a temporary copy of the
 * bytes.
 */
#include "documents/markdown_convert.h"

#include <re2/re2.h>

#include <memory>

#include "base/base64.h"
#include "base/utf8_text.h"
#include "documents/hwp_convert_folder.h"
#include "documents/odt_text.h"
#include "documents/save_file.h"
#include "documents/temp_file.h"
#include "hwp/document_budget.h"

namespace kestrowan::documents {
namespace {

ConvertToMarkdownResult failure(std::string error) {
  ConvertToMarkdownResult r;
  r.error = std::move(error);
  return r;
}

ConvertToMarkdownResult success(std::string text) {
  ConvertToMarkdownResult r;
  r.success = true;
  r.text = std::move(text);
  return r;
}

ConvertToMarkdownResult fromHwpText(HwpTextResult r) {
  return r.success ? success(std::move(r.text)) : failure(std::move(r.error));
}

}  // namespace

// Reads the bytes in this process, without the temporary file and the command that engineText
// uses.
ConvertToMarkdownResult odtText(platform::DocumentEngine& engine, const std::string& bytes) {
  std::string error;
  std::optional<std::string> text = engine.odtText(bytes, error);
  return text ? success(std::move(*text)) : failure(std::move(error));
}

ConvertToMarkdownResult MarkdownConvert::engineText(const char* command, const std::string& bytes,
                                                    const std::string& suffix) {
  // The command gets only the path, so input has to stay in scope until the run has ended.
  std::optional<TempFile> input = TempFile::create(temp_dir_, "", suffix);
  if (!input) return failure(kMdTempCreateFailed);
  if (!input->write(bytes)) return failure(kMdTempWriteFailed);
  std::string error;
  std::optional<std::string> text = engine_.run({command, input->path().string()}, error);
  return text ? success(std::move(*text)) : failure(std::move(error));
}

ConvertToMarkdownResult MarkdownConvert::ConvertToMarkdown(const std::string& filename, const std::string& base64data) {
  if (holdsControlCharacter(filename)) return failure(kNameHoldsControl);
  // Lower-cased so that names like Notice.HWPX or a.MD find their branch.
  const std::string ext = base::toLowerAscii(fileExtension(filename));
  if (ext == ".odt") {
    std::optional<std::string> bytes = base::base64Decode(base64data);
    if (!bytes) return failure(kMdDecodeFailed);
    return engineText("odt", *bytes, ".odt");
  }
  if (ext == ".doc" || ext == ".docx") return officeThroughPdf(filename, base64data, false);
  if (ext == ".ppt" || ext == ".pptx") return officeThroughPdf(filename, base64data, true);
  if (ext == ".hwp" || ext == ".hwpx") {
    // Falls through only when the parser failed without meeting a limit. Its error is then
    // dropped, and the caller sees the worker's answer alone.
    if (auto [parsed, stopped] = parseWithQuenlo(filename, base64data); parsed.success || stopped) return parsed;
    return fromHwpText(hwp_.ConvertHwpToText(filename, base64data));
  }
  if (ext == ".pdf") {
    if (auto [parsed, stopped] = parseWithQuenlo(filename, base64data); parsed.success || stopped) return parsed;
    return ConvertPdfToText(base64data);
  }
  if (ext == ".txt" || ext == ".md" || ext == ".csv") {
    std::optional<std::string> bytes = base::base64Decode(base64data);
    if (!bytes) return failure(kMdDecodeFailed);
    // The bytes go back as they are, line breaks included; an empty file is a success with empty
    // text.
    return success(std::move(*bytes));
  }
  // A name without an extension gives the message with nothing after the colon.
  return failure(kMdUnsupported + ext);
}

ConvertToMarkdownResult MarkdownConvert::officeThroughPdf(const std::string& filename, const std::string& base64data,
                                                          bool slides) {
  OfficeConvertResult pdf =
      slides ? office_.ConvertPptToPdf(filename, base64data) : office_.ConvertWordToPdf(filename, base64data);
  if (!pdf.success) return failure(pdf.error);
  // The added suffix makes report.docx reach the parser as report.docx.pdf, matching what the data
  // now is. pdf.data is handed on as base64, which both this call and ConvertPdfToText decode
  // themselves.
  if (auto [parsed, stopped] = parseWithQuenlo(filename + ".pdf", pdf.data); parsed.success || stopped) return parsed;
  return ConvertPdfToText(pdf.data);
}

ConvertToMarkdownResult MarkdownConvert::ConvertWithQuenlo(const std::string& filename, const std::string& base64data) {
  // Only the parser is tried here, so the stop flag has no use and its error reaches the caller.
  return parseWithQuenlo(filename, base64data).first;
}

std::pair<ConvertToMarkdownResult, bool> MarkdownConvert::parseWithQuenlo(const std::string& filename,
                                                                          const std::string& base64data) {
  // Repeated here because ConvertWithQuenlo comes in without passing the check in
  // ConvertToMarkdown.
  if (holdsControlCharacter(filename)) return {failure(kNameHoldsControl), false};
  std::optional<std::string> bytes = base::base64Decode(base64data);
  if (!bytes) return {failure(kMdDecodeFailed), false};
  std::optional<TempFile> input = TempFile::create(temp_dir_, "", "_" + hwpInputCopyName(filename));
  if (!input) return {failure(kMdTempCreateFailed), false};
  if (!input->write(*bytes)) return {failure(kMdTempWriteFailed), false};

  const base::ProcessResult run = quenlo_.run(kQuenloParser, {input->path().string()});
  // A document stopped at a limit would meet the same limit in every other extractor: the
  // fallbacks are for a format the parser cannot read.
  switch (quenloStop(run)) {
    // The two limit cases have to be sorted out before the general failure below, which returns
    // false and would send the document on to a fallback.
    case base::ChildEnd::kTooLarge:
      return {failure(std::string(kMdQuenloFailed) + hwp::kDocumentTooLarge), true};
    case base::ChildEnd::kTimedOut:
      return {failure(std::string(kMdQuenloFailed) + kEngineCommandTimedOut), true};
    default:
      break;
  }
  // Joins the way the run ended with what it wrote to stderr, for example "exit status 3, 파싱 불가".
  // With an empty stderr the message ends in ", ".
  if (!run.success()) return {failure(kMdQuenloFailed + quenloRunError(run) + ", " + run.err), false};
  // A clean exit without output counts as a failure, so that a fallback gets its turn.
  if (run.out.empty()) return {failure(kMdQuenloEmpty), false};
  return {success(run.out), false};
}

ConvertToMarkdownResult MarkdownConvert::ConvertOdtToText(const std::string& data) {
  std::optional<std::string> bytes = base::base64Decode(data);
  if (!bytes) return failure(kMdDecodeFailed);
  return engineText("odt", *bytes, ".odt");
}

ConvertToMarkdownResult MarkdownConvert::ConvertPdfToText(const std::string& base64data) {
  std::optional<std::string> bytes = base::base64Decode(base64data);
  // Has a PDF message of its own instead of the general kMdDecodeFailed.
  if (!bytes) return failure(kPdfDecodeFailed);
  return engineText("pdftext", *bytes, ".pdf");
}

}  // namespace kestrowan::documents
