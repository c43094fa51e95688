#include "documents/markdown_convert.h"

#include <re2/re2.h>

#include <memory>

#include "base/base64.h"
#include "base/utf8_text.h"
#include "documents/hwp_convert_folder.h"
#include "documents/odt_text.h"
#include "documents/save_file.h"
#include "documents/temp_file.h"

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

ConvertToMarkdownResult odtText(platform::DocumentEngine& engine, const std::string& bytes) {
  std::string error;
  std::optional<std::string> text = engine.odtText(bytes, error);
  return text ? success(std::move(*text)) : failure(std::move(error));
}

ConvertToMarkdownResult MarkdownConvert::engineOdtText(const std::string& bytes) {
  std::string error;
  platform::DocumentEngine* engine = engine_.engine(error);
  return engine ? odtText(*engine, bytes) : failure(std::move(error));
}

ConvertToMarkdownResult MarkdownConvert::ConvertToMarkdown(const std::string& filename, const std::string& base64data) {
  if (holdsControlCharacter(filename)) return failure(kNameHoldsControl);
  const std::string ext = base::toLowerAscii(fileExtension(filename));
  if (ext == ".odt") {
    std::optional<std::string> bytes = base::base64Decode(base64data);
    if (!bytes) return failure(kMdDecodeFailed);
    return engineOdtText(*bytes);
  }
  if (ext == ".doc" || ext == ".docx") return officeThroughPdf(filename, base64data, false);
  if (ext == ".ppt" || ext == ".pptx") return officeThroughPdf(filename, base64data, true);
  if (ext == ".hwp" || ext == ".hwpx") {
    if (ConvertToMarkdownResult parsed = ConvertWithQuenlo(filename, base64data); parsed.success) return parsed;
    return fromHwpText(hwp_.ConvertHwpToText(filename, base64data));
  }
  if (ext == ".pdf") {
    if (ConvertToMarkdownResult parsed = ConvertWithQuenlo(filename, base64data); parsed.success) return parsed;
    return ConvertPdfToText(base64data);
  }
  if (ext == ".txt" || ext == ".md" || ext == ".csv") {
    std::optional<std::string> bytes = base::base64Decode(base64data);
    if (!bytes) return failure(kMdDecodeFailed);
    return success(std::move(*bytes));
  }
  return failure(kMdUnsupported + ext);
}

ConvertToMarkdownResult MarkdownConvert::officeThroughPdf(const std::string& filename, const std::string& base64data,
                                                          bool slides) {
  OfficeConvertResult pdf =
      slides ? office_.ConvertPptToPdf(filename, base64data) : office_.ConvertWordToPdf(filename, base64data);
  if (!pdf.success) return failure(pdf.error);
  if (ConvertToMarkdownResult parsed = ConvertWithQuenlo(filename + ".pdf", pdf.data); parsed.success) return parsed;
  return ConvertPdfToText(pdf.data);
}

ConvertToMarkdownResult MarkdownConvert::ConvertWithQuenlo(const std::string& filename, const std::string& base64data) {
  if (holdsControlCharacter(filename)) return failure(kNameHoldsControl);
  std::optional<std::string> bytes = base::base64Decode(base64data);
  if (!bytes) return failure(kMdDecodeFailed);
  std::optional<TempFile> input = TempFile::create(temp_dir_, "", "_" + hwpInputCopyName(filename));
  if (!input) return failure(kMdTempCreateFailed);
  if (!input->write(*bytes)) return failure(kMdTempWriteFailed);

  const base::ProcessResult run = quenlo_.run(kQuenloParser, {input->path().string()});
  if (!run.success()) return failure(kMdQuenloFailed + quenloRunError(run) + ", " + run.err);
  if (run.out.empty()) return failure(kMdQuenloEmpty);
  return success(run.out);
}

ConvertToMarkdownResult MarkdownConvert::ConvertOdtToText(const std::string& data) {
  std::optional<std::string> bytes = base::base64Decode(data);
  if (!bytes) return failure(kMdDecodeFailed);
  return engineOdtText(*bytes);
}

ConvertToMarkdownResult MarkdownConvert::ConvertPdfToText(const std::string& base64data) {
  std::optional<std::string> bytes = base::base64Decode(base64data);
  if (!bytes) return failure(kPdfDecodeFailed);
  std::string error;
  platform::DocumentEngine* engine = engine_.engine(error);
  if (!engine) return failure(std::move(error));
  std::optional<std::string> text = engine->pdfText(*bytes, error);
  return text ? success(std::move(*text)) : failure(std::move(error));
}

}  // namespace kestrowan::documents
