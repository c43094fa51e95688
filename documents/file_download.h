#pragma once
// Files fetched from the school server's file store, as a data URL for the page or into a file
// the teacher chooses.
#include <string>

#include "core/app_state.h"
#include "documents/save_file.h"
#include "documents/transfer_http_client.h"

namespace kestrowan::documents {

// The download address of a stored file. The id is sent as one path segment, percent-encoded,
// so an id holding "/", "?" or ".." cannot reach another server path with the teacher's token.
std::string fileDownloadUrl(const std::string& api_base, const std::string& file_id);

class FileDownload {
 public:
  FileDownload(const core::AppState& state, const TransferHttpClient& http) : state_(state), http_(http) {}

  // "data:<type>;base64,<body>", or "" on any failure.
  std::string GetFileDataURL(const std::string& fileID);
  DownloadFileResult DownloadFile(const std::string& fileID, const std::string& fileName);

 private:
  base::HttpResponse fetch(const std::string& file_id) const;

  const core::AppState& state_;
  const TransferHttpClient& http_;
};

}  // namespace kestrowan::documents
