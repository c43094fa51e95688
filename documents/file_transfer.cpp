/*
 * Uploads files to the school server, either streamed from disk or decoded from Base64 in memory.
 * Both ways check the size first, then build the same form with uploadFormParts and hand it to
 * sendUploadForm, which makes the request and judges the reply. The dialog path runs the disk
 * upload once for each chosen file. Failures are returned as result records carrying a message, so
 * one bad file does not end a batch.
 */
#include "documents/file_transfer.h"

#include <filesystem>
#include <memory>

#include "base/base64.h"
#include "documents/all_files_filter.h"
#include "documents/read_only_file.h"
#include "platform/dialogs.h"

namespace kestrowan::documents {
namespace {

constexpr char kOpenFailed[] = "파일을 열 수 없습니다: ";
constexpr char kStatFailed[] = "파일 정보를 읽을 수 없습니다";
constexpr char kUnreachable[] = "서버에 연결할 수 없습니다";
constexpr char kParseFailed[] = "응답 파싱 실패";
constexpr char kPickTitle[] = "파일 선택";
constexpr char kDecodeFailed[] = "데이터 디코딩 실패";

}  // namespace

std::string uploadSizeError(int64_t size) {
  if (size <= kMaxUploadBytes) return {};
  // Whole megabytes, rounded down: one byte over the limit still reads as 1024MB.
  return "허용 용량(1GB)을 초과했습니다. (파일 크기: " + std::to_string(size / 1'048'576) + "MB)";
}

std::vector<base::MultipartPart> uploadFormParts(const std::string& upload_name, base::MultipartPart file_body) {
  // Only the labels are overwritten; the caller's content, held in `data` or in `source`, passes
  // through untouched.
  file_body.name = "file";
  file_body.filename = upload_name;
  file_body.content_type = "application/octet-stream";
  std::vector<base::MultipartPart> parts;
  parts.push_back(std::move(file_body));
  parts.push_back(base::MultipartPart{"plugin_id", "", "", "messenger"});
  parts.push_back(base::MultipartPart{"storage", "", "", "auto"});
  return parts;
}

base::Json FileTransfer::SelectAndUploadFiles() {
  const auto ctx = state_.ctx();
  if (!ctx) return nullptr;
  platform::DialogOptions options;
  options.title = kPickTitle;
  options.filters = {allFilesFilter()};
  const platform::DialogResult chosen = ctx->dialogs().openMultipleFiles(options);
  // An error outweighs any paths that came with it, so nothing is uploaded then.
  if (!chosen.error.empty() || chosen.paths.empty()) return nullptr;

  base::Json results = base::Json::array();
  for (const auto& path : chosen.paths) results.push_back(uploadFileToServer(path));
  return results;
}

UploadFileResult FileTransfer::UploadFileFromBytes(const std::string& fileName, const std::string& base64Data) {
  std::optional<std::string> bytes = base::base64Decode(base64Data);
  if (!bytes) return UploadFileResult::failure(kDecodeFailed);
  // The limit applies to the decoded bytes, not to the Base64 text, which is about a third longer.
  const auto size = static_cast<int64_t>(bytes->size());
  if (auto too_large = uploadSizeError(size); !too_large.empty()) return UploadFileResult::failure(too_large);
  base::MultipartPart body;
  body.data = std::move(*bytes);
  return sendUploadForm(uploadFormParts(fileName, std::move(body)));
}

UploadFileResult FileTransfer::uploadFileToServer(const std::string& path) {
  std::string open_error;
  const std::shared_ptr<ReadOnlyFile> file = ReadOnlyFile::open(path, open_error);
  if (!file) return UploadFileResult::failure(kOpenFailed + open_error);
  const auto size = file->size();
  // This catches a size that could not be read; an empty file has a size of 0 and goes on.
  if (!size) return UploadFileResult::failure(kStatFailed);
  if (auto too_large = uploadSizeError(*size); !too_large.empty()) return UploadFileResult::failure(too_large);

  // The body is read from the open file while the request is sent; a read failure ends the
  // request, which then reports the server as unreachable.
  auto source = std::make_shared<base::PartSource>();
  source->size = *size;
  // The lambda holds its own reference to the file, which keeps it open for as long as the request
  // may still read from the source.
  source->read_at = [file](int64_t offset, char* buffer, size_t length) { return file->readAt(offset, buffer, length); };
  base::MultipartPart body;
  body.source = std::move(source);
  // Only the last path component is sent: "/home/a/b.txt" is uploaded as "b.txt".
  return sendUploadForm(uploadFormParts(std::filesystem::path(path).filename().string(), std::move(body)));
}

UploadFileResult FileTransfer::sendUploadForm(std::vector<base::MultipartPart> parts) {
  // Read once, so the request and the address put in the result agree even if the state changes
  // during a long upload.
  const std::string base = state_.apiBase();
  base::HttpRequest request;
  request.method = "POST";
  request.url = base + kUploadPath;
  // Sent also when there is no token: the server then answers for itself.
  request.headers = {{"Authorization", "Bearer " + state_.authToken()}};
  request.multipart = std::move(parts);
  const base::HttpResponse response = http_.send(std::move(request));
  if (!response.ok()) return UploadFileResult::failure(kUnreachable);

  // 201 alone counts as accepted; even a 200 is reported as a failure, with the reply body in the
  // message.
  if (response.status != 201) {
    return UploadFileResult::failure("업로드 실패 (" + std::to_string(response.status) + "): " + response.body);
  }
  auto result = parseUploadReply(response.body);
  if (!result) return UploadFileResult::failure(kParseFailed);
  // An id decides the address and replaces any url in the reply: "abc" becomes the base address
  // plus /api/core/files/abc. Without an id the reply's own url stays.
  if (!result->id.empty()) result->url = base + kFilesPath + result->id;
  // Set here whatever the reply said about them, because the status has already settled the
  // outcome.
  result->success = true;
  result->error.clear();
  return *result;
}

}  // namespace kestrowan::documents
