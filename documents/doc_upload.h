#pragma once
// A document for the velmora page chosen in a dialog and sent to the school server: HWP and HWPX
// are first turned into PDF on the HWP worker, PDF goes up as it lies.
#include <chrono>
#include <filesystem>

#include "core/app_state.h"
#include "documents/file_transfer.h"
#include "documents/hwp_sender.h"

namespace kestrowan::documents {

inline constexpr std::chrono::seconds kDocUploadConvertDeadline{60};

// The file's last path element with its extension, in any letter case, replaced by ".pdf".
std::string pdfUploadName(const std::string& path);

class DocUpload {
 public:
  DocUpload(const core::AppState& state, FileTransfer& files, HwpTaskSender& sender,
            std::filesystem::path temp_dir = std::filesystem::temp_directory_path(),
            std::chrono::milliseconds convert_deadline = kDocUploadConvertDeadline)
      : state_(state), files_(files), sender_(sender), temp_dir_(std::move(temp_dir)),
        convert_deadline_(convert_deadline) {}

  UploadFileResult SelectAndUploadDoc();

 private:
  const core::AppState& state_;
  FileTransfer& files_;
  HwpTaskSender& sender_;
  const std::filesystem::path temp_dir_;
  const std::chrono::milliseconds convert_deadline_;
};

}  // namespace kestrowan::documents
