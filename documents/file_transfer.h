#pragma once
// Files between the teacher's machine and the school server's file store. Every request goes to
// the school-server base address with the bearer token, through the one transfer client.
#include <cstdint>
#include <string>
#include <vector>

#include "base/http_client.h"
#include "base/json.h"
#include "core/app_state.h"
#include "documents/transfer_http_client.h"
#include "documents/upload_file_result.h"

namespace kestrowan::documents {

inline constexpr int64_t kMaxUploadBytes = 1'073'741'824;  // 1 GB, accepted; one byte more is not
inline constexpr char kUploadPath[] = "/api/core/files/upload";
inline constexpr char kFilesPath[] = "/api/core/files/";

// The size message for a file over the limit; empty when the size is accepted.
std::string uploadSizeError(int64_t size);

// The upload form in its order: `file` (from `file_body`, named `upload_name`), `plugin_id`, `storage`.
std::vector<base::MultipartPart> uploadFormParts(const std::string& upload_name, base::MultipartPart file_body);

class FileTransfer {
 public:
  FileTransfer(const core::AppState& state, const TransferHttpClient& http) : state_(state), http_(http) {}

  // Asks for several files and uploads each in turn: a list of results in the order chosen, or
  // JSON null when the dialog is cancelled, fails or no window exists. Never fails the call.
  base::Json SelectAndUploadFiles();

  // Decodes standard Base64 and uploads the bytes under `fileName`, the form built in memory.
  UploadFileResult UploadFileFromBytes(const std::string& fileName, const std::string& base64Data);

  // Streams one file from disk to the school server.
  UploadFileResult uploadFileToServer(const std::string& path);

  // Sends a built upload form and reads the reply (the steps every upload shares).
  UploadFileResult sendUploadForm(std::vector<base::MultipartPart> parts);

 private:
  const core::AppState& state_;
  const TransferHttpClient& http_;
};

}  // namespace kestrowan::documents
