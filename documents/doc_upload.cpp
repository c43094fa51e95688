/*
 * Lets the user pick a document and uploads it, turning HWP and HWPX into PDF first. Such a file
 * goes through a fresh ConversionFolder and a task sent to the worker, while a file with another
 * extension is uploaded from where it lies. Each failure before the upload returns its own
 * message, and a failed conversion uploads nothing.
 */
#include "documents/doc_upload.h"

#include "base/log.h"
#include "documents/hwp_convert_folder.h"
#include "documents/save_file.h"
#include "platform/dialogs.h"
#include "platform/window_context.h"

namespace kestrowan::documents {
namespace {

namespace fs = std::filesystem;

constexpr char kPickTitle[] = "전자문서/서명용 파일 선택";
constexpr char kCancelled[] = "파일 선택이 취소되었습니다";
constexpr char kTempFailed[] = "임시 폴더 생성 실패";
constexpr char kTimedOut[] = "변환 시간 초과";
constexpr char kConvertFailed[] = "HWP 변환 실패: ";

// Changes only A to Z, so the bytes of Korean UTF-8 names pass through untouched and no locale
// plays a part.
std::string lowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string lastElement(const std::string& path) {
  // Both separators count on every platform; without one, the whole text is the name.
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

std::string pdfUploadName(const std::string& path) {
  const std::string last = lastElement(path);
  // The extension is cut by its length: Plan.HWPX loses 5 of its 9 bytes and becomes Plan.pdf, and
  // a name without an extension just gains .pdf.
  const std::string extension = fileExtension(last);
  return last.substr(0, last.size() - extension.size()) + ".pdf";
}

UploadFileResult DocUpload::SelectAndUploadDoc() {
  const auto ctx = state_.ctx();
  if (!ctx) return UploadFileResult::failure(kCancelled);
  platform::DialogOptions options;
  options.title = kPickTitle;
  options.filters = {{"문서 파일 (*.hwp, *.hwpx, *.pdf)", "*.hwp;*.hwpx;*.pdf"}};
  const platform::DialogResult chosen = ctx->dialogs().openFile(options);
  if (!chosen.error.empty() || chosen.paths.empty() || chosen.paths.front().empty()) {
    return UploadFileResult::failure(kCancelled);
  }
  const std::string& path = chosen.paths.front();

  UploadFileResult result;
  std::string upload_name;
  const std::string extension = lowerAscii(fileExtension(path));
  if (extension == ".hwp" || extension == ".hwpx") {
    // The folder object lives to the end of this block, so the PDF is still there while it is
    // uploaded.
    std::optional<ConversionFolder> folder = ConversionFolder::create(temp_dir_, "velmora_upload_");
    if (!folder) return UploadFileResult::failure(kTempFailed);
    upload_name = pdfUploadName(path);
    // The PDF is named after the document because the upload is given nothing but this path.
    const fs::path output = folder->path() / hwpInputCopyName(upload_name);
    HwpTask task;
    task.input_path = path;
    task.output_path = output.string();
    task.output_type = "pdf";
    const HwpSendResult sent = sender_.send(std::move(task), convert_deadline_);
    if (sent.timed_out) return UploadFileResult::failure(kTimedOut);
    if (!sent.error.empty()) return UploadFileResult::failure(kConvertFailed + sent.error);
    result = files_.uploadFileToServer(output.string());
  } else {
    upload_name = lastElement(path);
    result = files_.uploadFileToServer(path);
  }
  if (result.success) base::logf("[Velmora] Successfully uploaded {} to server", upload_name);
  return result;
}

}  // namespace kestrowan::documents
