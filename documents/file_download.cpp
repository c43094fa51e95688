#include "documents/file_download.h"

#include "base/base64.h"
#include "base/percent_encode.h"
#include "documents/file_transfer.h"

namespace kestrowan::documents {
namespace {

constexpr char kUnreachable[] = "서버에 연결할 수 없습니다";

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

base::HttpResponse FileDownload::fetch(const std::string& file_id) const {
  base::HttpRequest request;
  request.url = fileDownloadUrl(state_.apiBase(), file_id);
  request.headers = {{"Authorization", "Bearer " + state_.authToken()}};
  request.max_body = base::kMaxFileReplyBytes;
  return http_.send(std::move(request));
}

std::string FileDownload::GetFileDataURL(const std::string& fileID) {
  const base::HttpResponse response = fetch(fileID);
  if (!response.ok() || response.status != 200) return {};
  std::string type = response.header("Content-Type");
  if (type.empty()) type = "application/octet-stream";
  return "data:" + type + ";base64," + base::base64Encode(response.body);
}

DownloadFileResult FileDownload::DownloadFile(const std::string& fileID, const std::string& fileName) {
  const base::HttpResponse response = fetch(fileID);
  // The client reads the whole body before it answers, so a reply cut short fails here too.
  if (!response.ok()) return DownloadFileResult::failure(kUnreachable);
  if (response.status != 200) return DownloadFileResult::failure("다운로드 실패 (" + std::to_string(response.status) + ")");
  const auto ctx = state_.ctx();
  return saveThroughDialog(ctx.get(), fileName, response.body);
}

}  // namespace kestrowan::documents
