#include "documents/file_download.h"

#include <system_error>

#include "base/base64.h"
#include "base/exclusive_file.h"
#include "base/percent_encode.h"
#include "core/store_failure.h"
#include "documents/file_transfer.h"

namespace kestrowan::documents {
namespace {

constexpr char kUnreachable[] = "서버에 연결할 수 없습니다";
constexpr char kReadFailed[] = "파일 읽기 실패";

std::string encodeSegment(const std::string& text) {
  std::string out = base::percentEncodeUnreserved(text);
  // "." and ".." are dot segments even when encoded nowhere else; spell their dots out.
  if (out == "." || out == "..") {
    std::string dots;
    for (size_t i = 0; i < out.size(); ++i) dots += "%2E";
    return dots;
  }
  return out;
}

}  // namespace

std::string fileDownloadUrl(const std::string& api_base, const std::string& file_id) {
  return api_base + kFilesPath + encodeSegment(file_id);
}

base::HttpRequest FileDownload::request(const std::string& file_id) const {
  base::HttpRequest request;
  request.url = fileDownloadUrl(state_.apiBase(), file_id);
  request.headers = {{"Authorization", "Bearer " + state_.authToken()}};
  return request;
}

std::string FileDownload::GetFileDataURL(const std::string& fileID) {
  base::HttpRequest fetch = request(fileID);
  fetch.max_body = kMaxDataUrlFileBytes;
  const base::HttpResponse response = http_.send(std::move(fetch));
  if (!response.ok() || response.status != 200) return {};
  std::string type = response.header("Content-Type");
  if (type.empty()) type = "application/octet-stream";
  return "data:" + type + ";base64," + base::base64Encode(response.body);
}

DownloadFileResult FileDownload::DownloadFile(const std::string& fileID, const std::string& fileName) {
  // The body goes to a private scratch file, never into memory; it is gone when this returns.
  base::UniqueFd body;
  try {
    body = base::openScratchFile(work_dir_);
  } catch (const std::system_error&) {
    return DownloadFileResult::failure(kReadFailed);
  }
  base::HttpRequest fetch = request(fileID);
  fetch.max_body = max_download_bytes_;
  int status = 0;
  int write_error = 0;
  fetch.stream_if_status = [&](int s) {
    status = s;
    return true;
  };
  // A refused status's body is not wanted: the transfer stops at its first bytes.
  fetch.on_body = [&](std::string_view chunk) {
    if (status != 200) return false;
    write_error = base::writeAll(body.get(), chunk);
    return write_error == 0;
  };
  const base::HttpResponse response = http_.send(std::move(fetch));
  // A reply that declares more than the bound is refused before its status is passed on.
  const bool too_large = response.error.find("reply body larger than") != std::string::npos;
  if (status == 0 && !too_large) return DownloadFileResult::failure(kUnreachable);
  if (status != 200 && !too_large) return DownloadFileResult::failure("다운로드 실패 (" + std::to_string(status) + ")");
  // A reply cut short, past the bound, or a scratch file that found no room.
  if (write_error != 0) return DownloadFileResult::failure(core::withFileWriteFailure(kReadFailed, write_error));
  if (!response.ok()) return DownloadFileResult::failure(kReadFailed);
  const auto ctx = state_.ctx();
  return saveThroughDialog(ctx.get(), fileName, body.get());
}

}  // namespace kestrowan::documents
