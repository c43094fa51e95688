#pragma once
// Files fetched from the school server's file store, as a data URL for the page or into a file
// the teacher chooses.
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/app_state.h"
#include "documents/save_file.h"
#include "documents/transfer_http_client.h"

namespace kestrowan::documents {

// The download address of a stored file. The id is sent as one path segment, percent-encoded,
// so an id holding "/", "?" or ".." cannot reach another server path with the teacher's token.
std::string fileDownloadUrl(const std::string& api_base, const std::string& file_id);

// A file fetched whole into memory for the page: far above a signature image or a page of a
// document, far below what would hurt a school PC.
inline constexpr int64_t kMaxDataUrlFileBytes = 64LL * 1024 * 1024;
// A file saved to disk is streamed there; past this it is refused as unreadable.
inline constexpr int64_t kMaxDownloadFileBytes = 2LL * 1024 * 1024 * 1024;

class FileDownload {
 public:
  // `work_dir` holds the body of a download until the teacher has chosen where it goes.
  FileDownload(const core::AppState& state, const TransferHttpClient& http,
               std::filesystem::path work_dir = std::filesystem::temp_directory_path(),
               int64_t max_download_bytes = kMaxDownloadFileBytes)
      : state_(state), http_(http), work_dir_(std::move(work_dir)), max_download_bytes_(max_download_bytes) {}

  // "data:<type>;base64,<body>", or "" on any failure.
  std::string GetFileDataURL(const std::string& fileID);
  DownloadFileResult DownloadFile(const std::string& fileID, const std::string& fileName);

 private:
  base::HttpRequest request(const std::string& file_id) const;

  const core::AppState& state_;
  const TransferHttpClient& http_;
  const std::filesystem::path work_dir_;
  const int64_t max_download_bytes_;
};

}  // namespace kestrowan::documents
