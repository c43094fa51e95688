/*
 * Turns a base64 document into PNG pages and, where asked, a PDF, working in a folder made for the
 * call. PDF and Office files reach the renderer as a PDF; HWP files do too, but can fall back to
 * page images exported straight by the worker. Two strings travel through the HWP chain beside the
 * pages: `refused` means the document was stopped for good and ends the fallbacks, while
 * `write_failure` only remembers a storage problem and lets them go on. When no pages result, the
 * error text prefers `refused`.
 */
#include "documents/pdf_pages.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>

#include "base/base64.h"
#include "base/log.h"
#include "base/whole_file.h"
#include "core/store_failure.h"
#include "documents/complete_pdf.h"
#include "documents/conversion_input.h"
#include "hwp/document_budget.h"

namespace kestrowan::documents {
namespace {

namespace fs = std::filesystem;

// A file of the call's own folder: no link there is followed.
std::optional<std::string> readFile(const fs::path& path) {
  return base::readWholeFile(path, kMaxConvertedFileBytes, base::Links::kRefuse);
}

// Why a worker's answer stopped the document for good (its size, or its time), "" for any other.
std::string stopReason(const std::string& error) {
  // The size text may sit inside a longer message, so it is searched for. The timeout text is
  // compared whole, because convertHwpToPdf returns exactly that constant.
  if (error.find(hwp::kDocumentTooLarge) != std::string::npos) return hwp::kDocumentTooLarge;
  if (error == kHwpToPdfTimedOut) return platform::kPdfReasonTimedOut;
  return "";
}

base::Json pagesJson(const std::vector<std::string>& pages) {
  return pages.empty() ? base::Json(nullptr) : base::Json(pages);
}

// Base64 of the file when a read gives more than `floor` bytes within `attempts` reads.
std::optional<std::string> readSettled(const fs::path& path, size_t floor, int attempts, std::chrono::milliseconds wait,
                                       const PageChainTiming& timing) {
  for (int i = 0; i < attempts; ++i) {
    if (std::optional<std::string> bytes = readFile(path); bytes && bytes->size() > floor) {
      return base::base64Encode(*bytes);
    }
    // No wait follows the last read: 5 attempts with 200 ms between them sleep 800 ms at most, and
    // a single attempt never sleeps.
    if (i + 1 < attempts) timing.sleep(wait);
  }
  return std::nullopt;
}

std::vector<fs::path> listSorted(const fs::path& dir, const std::string& prefix) {
  std::vector<fs::path> files;
  std::error_code ec;
  // With the error code, a folder that cannot be opened gives an empty list and no exception.
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    // The length check keeps prefix and ".png" from overlapping and makes the subtraction below
    // safe from wrapping. "out.png" itself passes for the prefix "out".
    if (name.size() >= prefix.size() + 4 && name.compare(0, prefix.size(), prefix) == 0 &&
        name.compare(name.size() - 4, 4, ".png") == 0) {
      files.push_back(entry.path());
    }
  }
  // Names compare as text, so page order holds for numbers padded to one width: page_02.png comes
  // before page_10.png.
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
  return files;
}

std::string lowerExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return "";
  std::string ext = name.substr(dot);
  // std::tolower is undefined for negative values, which bytes of a UTF-8 name can be where char
  // is signed; hence the unsigned char.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

// 0 when written (mode 0644), else the errno.
int writeFile(const fs::path& path, const std::string& bytes) {
  int error = 0;
  return base::replaceWholeFile(path, bytes, 0644, nullptr, &error) ? 0 : error;
}

// A full disk met by a step of the page chain is worth telling the teacher; the steps' other
// messages stay in the log.
void noteFullDisk(const std::string& step_error, std::string* write_failure) {
  // Sets the reason but never clears it, so a later step failing for something else keeps an
  // earlier full disk on record.
  if (write_failure && step_error.find(core::kStoreFullText) != std::string::npos) *write_failure = core::kStoreFullText;
}

std::string noPagesText(const std::string& why) {
  return why.empty() ? std::string(kNoPageImages) : std::string(kNoPageImages) + " (" + why + ")";
}

}  // namespace

void to_json(base::Json& j, const PdfConvertResult& r) {
  j = base::Json::object();
  j["success"] = r.success;
  j["pdf_base64"] = r.pdf_base64;
  j["pages"] = pagesJson(r.pages);
  j["page_count"] = r.pages.size();
  if (!r.error.empty()) j["error"] = r.error;
}

void to_json(base::Json& j, const HwpPagesResult& r) {
  j = base::Json::object();
  j["success"] = r.success;
  j["pages"] = pagesJson(r.pages);
  j["page_count"] = r.pages.size();
  if (!r.error.empty()) j["error"] = r.error;
}

std::vector<std::string> pagesFromRenderOutput(const std::string& output, const fs::path& out_dir,
                                               const PageChainTiming& timing) {
  std::vector<std::string> pages;
  // One read without waiting: the renderer has already returned when its output is parsed. A
  // missing or tiny file is skipped and the others keep their order.
  auto keep = [&](const fs::path& file) {
    if (std::optional<std::string> page = readSettled(file, 100, 1, {}, timing)) pages.push_back(std::move(*page));
  };
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    // A last line without a newline still counts; `start` then passes the end of the output and
    // the loop stops.
    if (end == std::string::npos) end = output.size();
    const std::string line = trimOutput(output.substr(start, end - start));
    if (line.rfind("PAGE:", 0) == 0) keep(trimOutput(line.substr(5)));
    start = end + 1;
  }
  if (pages.empty()) {
    // Reached also when the output named files but none of them could be kept.
    for (const fs::path& file : listSorted(out_dir, "page_")) keep(file);
  }
  return pages;
}

std::vector<std::string> PdfPages::renderPdfToPages(const fs::path& pdf, const fs::path& out_dir,
                                                    std::string* refused) {
  const platform::PdfRenderRun run = renderer_.render(pdf, out_dir);
  base::logf("[PdfConv] PDF→PNG render output:\n{}", run.output);
  if (!run.error.empty()) base::logf("[PdfConv] PDF→PNG render error: {}", run.error);
  // Only a reason stops here. An error without one has been logged, and the pages that were
  // rendered are still collected.
  if (!run.reason.empty()) {
    if (refused) *refused = run.reason;
    return {};
  }
  std::vector<std::string> pages = pagesFromRenderOutput(run.output, out_dir, timing_);
  base::logf("[PdfConv] PDF→PNG rendered {} pages", pages.size());
  return pages;
}

std::string PdfPages::convertHwpToPdf(const fs::path& input, const fs::path& output) {
  HwpTask task;
  task.input_path = input.string();
  task.output_path = output.string();
  task.output_type = "pdf";
  const HwpSendResult sent = sender_.send(std::move(task), timing_.hwp_deadline);
  // An empty string means success. A timeout replaces the worker's own error with the constant
  // that stopReason looks for.
  return sent.timed_out ? kHwpToPdfTimedOut : sent.error;
}

// Tries the ways in order: convert to PDF, copy that PDF, render the copy, and export images
// directly if this gives nothing. A size or time stop, or a renderer's refusal, returns at once
// without the direct export.
std::vector<std::string> PdfPages::extractHwpPages(const fs::path& input, const fs::path& out_dir,
                                                   std::string* refused, std::string* write_failure) {
  const fs::path temp_pdf = out_dir / "hwp_temp.pdf";
  if (const std::string error = convertHwpToPdf(input, temp_pdf); !error.empty()) {
    // The fallbacks are for a way that cannot read the document, not for one too large for all.
    if (const std::string why = stopReason(error); !why.empty()) {
      base::logf("[PdfConv] HWP→PDF failed: {}, no fallback", error);
      if (refused) *refused = why;
      return {};
    }
    base::logf("[PdfConv] HWP→PDF failed: {}, falling back to direct image export", error);
    noteFullDisk(error, write_failure);
    return extractHwpPagesDirect(input, out_dir, write_failure);
  }
  // The word processor may still be writing the file when it answers.
  const fs::path render_input = out_dir / "render_input.pdf";
  // `why` doubles as the state of the copy: it is emptied only by a successful write, and this
  // first text stays if no attempt is made at all.
  std::string why = "no readable PDF";
  for (int i = 0; i < timing_.copy_attempts; ++i) {
    std::optional<std::string> bytes = readFile(temp_pdf);
    // A small PDF can be valid, so one of 1000 bytes or less is accepted when it is complete; a
    // 600-byte fragment is read again.
    if (bytes && (bytes->size() > 1000 || isCompletePdf(*bytes))) {
      const int error = writeFile(render_input, *bytes);
      // Only reading is retried. A failed write leaves the loop at once, with its reason kept for
      // the teacher.
      why = error == 0 ? "" : "cannot write " + render_input.string();
      if (error != 0 && write_failure) *write_failure = core::fileWriteFailureText(error);
      break;
    }
    why = bytes ? "PDF of " + std::to_string(bytes->size()) + " bytes" : "cannot read " + temp_pdf.string();
    // With the default timing this sleeps 19 times 300 ms, so it gives up after about 5.7 seconds
    // of waiting.
    if (i + 1 < timing_.copy_attempts) timing_.sleep(timing_.copy_wait);
  }
  // A failed copy does not return: rendering is still tried, and the direct export follows if that
  // yields neither pages nor a reason.
  if (!why.empty()) base::logf("[PdfConv] Failed to copy PDF for rendering: {}", why);
  std::string render_refused;
  std::vector<std::string> pages = renderPdfToPages(render_input, out_dir, &render_refused);
  if (!pages.empty()) return pages;
  if (!render_refused.empty()) {
    if (refused) *refused = render_refused;
    return {};
  }
  base::logLine("[PdfConv] PDF→PNG render failed, falling back to direct image export");
  return extractHwpPagesDirect(input, out_dir, write_failure);
}

std::vector<std::string> PdfPages::extractHwpPagesDirect(const fs::path& input, const fs::path& out_dir,
                                                         std::string* write_failure) {
  HwpTask task;
  task.input_path = input.string();
  // The worker gets one base name, and the pages are then found by its "out" prefix in the same
  // folder.
  task.output_path = (out_dir / "out.png").string();
  task.output_type = "pages";
  const HwpSendResult sent = sender_.send(std::move(task), timing_.hwp_deadline);
  // A timeout here sets no reason, so the caller reports the plain "no pages" text unless an
  // earlier step noted a storage problem.
  if (sent.timed_out) {
    base::logLine("[PdfConv] HWP direct pages export timed out");
    return {};
  }
  if (!sent.error.empty()) {
    base::logf("[PdfConv] HWP direct pages export error: {}", sent.error);
    noteFullDisk(sent.error, write_failure);
    return {};
  }
  std::vector<std::string> pages;
  for (const fs::path& file : listSorted(out_dir, "out")) {
    // The worker leaves a marker under the output name itself.
    if (file.filename() == "out.png") continue;
    // Each file gets its own round of reads, since it may not be fully written yet. One that stays
    // at 100 bytes or less is left out, so the page count can be lower than the number of files.
    if (auto page = readSettled(file, 100, timing_.read_attempts, timing_.read_wait, timing_)) {
      pages.push_back(std::move(*page));
    }
  }
  base::logf("[PdfConv] HWP direct export: {} pages", pages.size());
  return pages;
}

PdfConvertResult PdfPages::ConvertToPdfAndImages(const std::string& inputName, const std::string& inputBase64) {
  PdfConvertResult result;
  if (holdsControlCharacter(inputName)) {
    result.error = kNameHoldsControl;
    return result;
  }
  const std::string name = hwpInputCopyName(inputName);
  base::logf("[PdfConv] Start: {}", name);
  // Decoding comes before the folder is made, so bad base64 leaves nothing on disk.
  const std::optional<std::string> bytes = base::base64Decode(inputBase64);
  if (!bytes) {
    result.error = kHwpDecodeFailed;
    return result;
  }
  // All files of this call live under this folder. The result carries their contents as base64 and
  // no paths, so it does not depend on the folder afterwards.
  std::optional<ConversionFolder> folder = ConversionFolder::create(temp_dir_, "pdfconv_");
  if (!folder) {
    result.error = kHwpTempFolderFailed;
    return result;
  }
  const fs::path input = folder->path() / name;
  if (const int error = writeFile(input, *bytes); error != 0) {
    result.error = core::withFileWriteFailure(kPdfTempFileFailed, error);
    return result;
  }
  // Taken from the copy's name and not from `inputName`, so the chain chosen matches the file on
  // disk.
  const std::string ext = lowerExtension(name);
  const fs::path pdf_path = folder->path() / officePdfName(name);
  const fs::path pages_dir = folder->path() / "pages";
  std::error_code ec;
  fs::create_directory(pages_dir, ec);
  // Sets the mode outright, because the one create_directory gives depends on the process's umask.
  fs::permissions(pages_dir, fs::perms(0755), ec);

  std::optional<std::string> pdf;
  std::vector<std::string> pages;
  std::string refused, write_failure;
  // An unsuccessful conversion, or data that does not decode, leaves everything empty and ends in
  // the plain "no pages" error.
  auto fromOffice = [&](const OfficeConvertResult& office) {
    if (!office.success) return;
    std::optional<std::string> decoded = base::base64Decode(office.data);
    if (!decoded) return;
    // The PDF is kept even when its copy for rendering finds no room; the pages then say why.
    if (const int error = writeFile(pdf_path, *decoded); error != 0) write_failure = core::fileWriteFailureText(error);
    pages = renderPdfToPages(pdf_path, pages_dir, &refused);
    pdf = std::move(decoded);
  };
  if (ext == ".pdf") {
    pages = renderPdfToPages(input, pages_dir, &refused);
    // The input is read back only when there are pages, since without them the result is an error
    // that carries no PDF.
    if (!pages.empty()) pdf = readFile(input);
  } else if (ext == ".doc" || ext == ".docx") {
    fromOffice(office_.ConvertWordToPdf(name, inputBase64));
  } else if (ext == ".ppt" || ext == ".pptx") {
    fromOffice(office_.ConvertPptToPdf(name, inputBase64));
  } else if (ext == ".xls" || ext == ".xlsx") {
    // This converter writes `pdf_path` itself and answers with an error text, so the PDF is read
    // from disk and not decoded from the answer.
    if (const std::string error = office_.convertExcelToPdfDirect(input, pdf_path); !error.empty()) {
      base::logf("[PdfConv] Excel→PDF failed: {}", error);
    } else {
      pages = renderPdfToPages(pdf_path, pages_dir, &refused);
      pdf = readFile(pdf_path);
    }
  } else if (ext == ".hwp" || ext == ".hwpx") {
    // This conversion supplies only the PDF to hand back; extractHwpPages makes its own in
    // `pages_dir`. If it fails for an ordinary reason, the pages can still succeed.
    const std::string error = convertHwpToPdf(input, pdf_path);
    if (error.empty()) pdf = readFile(pdf_path);
    refused = stopReason(error);
    // A document stopped once is not laid out again for its pages.
    if (refused.empty()) pages = extractHwpPages(input, pages_dir, &refused, &write_failure);
  } else {
    result.error = kUnsupportedFormat + ext;
    return result;
  }
  // Pages alone decide success: a PDF that yielded no page images is dropped and reported as an
  // error.
  if (pages.empty()) {
    // A refused document says why, so the teacher knows not to try it again.
    result.error = noPagesText(refused.empty() ? write_failure : refused);
    return result;
  }
  result.success = true;
  result.pages = std::move(pages);
  // With pages but no PDF the call still succeeds, and `pdf_base64` stays empty.
  if (pdf && !pdf->empty()) result.pdf_base64 = base::base64Encode(*pdf);
  return result;
}

HwpPagesResult PdfPages::ConvertHwpToPages(const std::string& inputName, const std::string& inputBase64) {
  HwpPagesResult result;
  const ConversionInput p = prepareConversionInput(temp_dir_, "hwppages_", inputName, inputBase64);
  if (!p.error.empty()) {
    result.error = p.error;
    return result;
  }
  // A failed write is wrapped in the "no pages" text, while the errors above are passed on as they
  // are.
  if (!p.write_failure.empty()) {
    result.error = noPagesText(p.write_failure);
    return result;
  }
  // A reference into `p`, which has to stay in scope until the pages are extracted.
  const fs::path& input = p.input;
  const fs::path pages_dir = p.folder->path() / "pages";
  std::error_code ec;
  fs::create_directory(pages_dir, ec);
  fs::permissions(pages_dir, fs::perms(0755), ec);
  std::string refused, write_failure;
  result.pages = extractHwpPages(input, pages_dir, &refused, &write_failure);
  if (result.pages.empty()) {
    // A refusal outranks a storage problem: if both were noted, only the refusal is shown.
    result.error = noPagesText(refused.empty() ? write_failure : refused);
    return result;
  }
  result.success = true;
  return result;
}

}  // namespace kestrowan::documents
