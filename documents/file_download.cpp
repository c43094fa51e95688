#include "documents/file_download.h"

#include "base/base64.h"
#include "documents/file_transfer.h"

namespace kestrowan::documents {
namespace {

constexpr char kUnreachable[] = "서버에 연결할 수 없습니다";

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

std::string encodeSegment(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : text) {
    if (unreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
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
