#pragma once
// Saving bytes the teacher asked for to a file of the teacher's choice, through the native save
// dialog. The dialog-and-write steps are shared by every operation that saves a file that way.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/record.h"
#include "core/app_state.h"

namespace kestrowan::platform {
class WindowContext;
}

namespace kestrowan::documents {

struct DownloadFileResult {
  bool success = false;
  std::string file_path;  // omitted from the JSON when empty
  std::string error;      // omitted from the JSON when empty

  static DownloadFileResult failure(std::string message) {
    DownloadFileResult r;
    r.error = std::move(message);
    return r;
  }
};

KESTROWAN_RECORD(DownloadFileResult, success, (file_path, omitted), (error, omitted))

// The text from the last "." of the name's last path element, dot included; "" without one.
std::string fileExtension(std::string_view file_name);

// Asks where to save `file_name` (its extension as the first filter) and writes `bytes` there.
// A cancelled dialog gives `success` false without an error; no window counts as a failed dialog.
DownloadFileResult saveThroughDialog(platform::WindowContext* ctx, const std::string& file_name, std::string_view bytes);
// The same with the content in the file `source` (read from its start), put in place whole: a
// failed copy leaves what the chosen path held.
DownloadFileResult saveThroughDialog(platform::WindowContext* ctx, const std::string& file_name, int source);

// The folder of the silent exports below `root` (the working folder).
std::filesystem::path exportFolder(const std::filesystem::path& root);

class FileSaver {
 public:
  // `working_dir` holds the export folder; empty means the working folder at the time of saving.
  explicit FileSaver(const core::AppState& state, std::filesystem::path working_dir = {})
      : state_(state), working_dir_(std::move(working_dir)) {}

  // Decodes standard Base64 and saves the bytes through the save dialog.
  DownloadFileResult SaveFileBytes(const std::string& fileName, const std::string& base64Data);
  // Decodes standard Base64 and writes the bytes, without asking, under the last element of
  // `fileName` into exports/velmora_e2e_pdfs of the working folder.
  DownloadFileResult SaveFileBytesSilently(const std::string& fileName, const std::string& base64Data);

 private:
  const core::AppState& state_;
  const std::filesystem::path working_dir_;
};

}  // namespace kestrowan::documents
