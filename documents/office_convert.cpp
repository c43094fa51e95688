/*
 * Turns an Office document given as Base64 into a PDF returned in the result record. The three
 * public conversions differ only in the kind they pass to convertOfficeDoc, which prepares an
 * input file in a work folder, has the converter write the PDF there and reads it back into
 * memory. The first step that fails puts its message in the record and ends the call.
 * convertExcelToPdfDirect instead works on paths its caller supplies and leaves the PDF on disk.
 */
#include "documents/office_convert.h"

#include <fstream>
#include <iterator>
#include <optional>

#include "base/log.h"
#include "documents/conversion_input.h"

namespace kestrowan::documents {
namespace {

namespace fs = std::filesystem;

// An empty file counts as read, with `bytes` empty; a file that cannot be opened leaves `bytes`
// unchanged.
bool readFile(const fs::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

}  // namespace

std::string officePdfName(const std::string& input_name) {
  const std::string last = hwpInputCopyName(input_name);
  const size_t dot = last.rfind('.');
  // Only the last extension goes: "a.b.pptx" gives "a.b.pdf". A dot in first place starts the name
  // rather than an extension, so ".docx" gives ".docx.pdf".
  return (dot == std::string::npos || dot == 0 ? last : last.substr(0, dot)) + ".pdf";
}

std::string trimOutput(const std::string& output) {
  const char* space = " \t\r\n\v\f";
  const size_t first = output.find_first_not_of(space);
  if (first == std::string::npos) return "";
  // For "\r\n  ab \n" the first kept index is 4 and the last 5, so the length is 5 - 4 + 1 = 2.
  return output.substr(first, output.find_last_not_of(space) - first + 1);
}

OfficeConvertResult OfficeConvert::ConvertWordToPdf(const std::string& inputName, const std::string& inputBase64) {
  base::logf("[App] Word to PDF request: {}", inputName);
  return convertOfficeDoc(inputName, inputBase64, "word");
}

OfficeConvertResult OfficeConvert::ConvertExcelToPdf(const std::string& inputName, const std::string& inputBase64) {
  base::logf("[App] Excel to PDF request: {}", inputName);
  return convertOfficeDoc(inputName, inputBase64, "excel");
}

OfficeConvertResult OfficeConvert::ConvertPptToPdf(const std::string& inputName, const std::string& inputBase64) {
  base::logf("[App] PPT to PDF request: {}", inputName);
  return convertOfficeDoc(inputName, inputBase64, "powerpoint");
}

OfficeConvertResult OfficeConvert::convertOfficeDoc(const std::string& inputName, const std::string& inputBase64,
                                                    const platform::OfficeKind& kind) {
  OfficeConvertResult result;
  // `p` holds the work folder, so it must stay in scope until the PDF has been read back.
  const ConversionInput p = prepareConversionInput(temp_dir_, "officeconv_", inputName, inputBase64);
  if (!p.error.empty()) {
    result.error = p.error;
    return result;
  }
  std::error_code ec;
  // On failure file_size returns the largest uintmax_t, which cannot pass for the expected size,
  // so `ec` needs no check of its own.
  if (!fs::is_regular_file(p.input, ec) || fs::file_size(p.input, ec) != p.size) {
    result.error = kOfficeTempFileFailed;
    return result;
  }
  const std::string pdf_name = officePdfName(inputName);
  const fs::path output = p.folder->path() / pdf_name;
  const platform::OfficeRun run = converter_.convert(kind, p.input, output);
  if (!run.error.empty()) {
    base::logf("[App] Office conversion error: {}\nOutput: {}", run.error, run.output);
    // The converter's own output (traces, work-folder paths) stays in the log.
    const std::string reason = run.reason.empty() ? trimOutput(run.output) : run.reason;
    result.error = "변환 중 오류가 발생했습니다. (MS Office 확인 필요: " + reason + ")";
    return result;
  }
  std::string pdf;
  // A run without an error may still have left no PDF; that shows only here.
  if (!readFile(output, pdf)) {
    result.error = kOfficeResultUnreadable;
    return result;
  }
  setConvertedFile(result, pdf_name, pdf);
  return result;
}

OfficeStatus OfficeConvert::CheckOfficeStatus() {
  return OfficeStatus{converter_.available("excel"), converter_.available("powerpoint")};
}

HancomAvailability OfficeConvert::CheckExcel() {
  HancomAvailability a;
  if (converter_.available("excel")) {
    a.installed = true;
    a.version = "COM 등록됨";
    a.path = "Registry";
  }
  return a;
}

std::string OfficeConvert::convertExcelToPdfDirect(const fs::path& input, const fs::path& output) {
  const platform::OfficeRun run = converter_.convert("excel", input, output);
  const std::string said = trimOutput(run.output);
  if (!run.error.empty()) return "Excel PDF 변환 실패: " + run.error + "\n" + said;
  std::error_code ec;
  // Here `ec` must be checked, and last: a failed file_size returns a huge value that would pass
  // the "> 0" test.
  if (fs::is_regular_file(output, ec) && fs::file_size(output, ec) > 0 && !ec) return "";
  return "출력 PDF가 생성되지 않았습니다 (PS출력: " + said + ")";
}

}  // namespace kestrowan::documents
