/*
 * Finds the folders that hold document copies and tightens the ones that exist; the list is made
 * first and passed in, so finding and changing stay apart.
 */
#include "app/private_folders.h"

#include <system_error>

#include "core/private_files.h"
#include "core/profile_dir.h"
#include "documents/save_file.h"
#include "knowledge/knowledge_files.h"

namespace kestrowan::app {

std::vector<std::filesystem::path> documentCopyFolders() {
  std::vector<std::filesystem::path> folders;
  if (const auto profile = core::profileDir()) {
    folders.push_back(*profile / knowledge::kKnowledgeFilesFolder);
    folders.push_back(*profile / "draft_images");
  }
  // Without a readable working folder the export folders are left out and the profile's remain.
  std::error_code ec;
  if (const auto work = std::filesystem::current_path(ec); !ec) {
    const auto exports = documents::exportFolder(work);
    folders.push_back(exports.parent_path());
    folders.push_back(exports);
  }
  return folders;
}

void tightenDocumentCopyFolders(const std::vector<std::filesystem::path>& folders) {
  for (const auto& folder : folders) {
    std::error_code ec;
    // symlink_status does not follow a link, so a link to a folder is not taken for a directory
    // and is skipped.
    const auto status = std::filesystem::symlink_status(folder, ec);
    if (ec || !std::filesystem::is_directory(status)) continue;
    core::ensurePrivateDirectory(folder);
    core::tightenPrivateFiles(folder);
  }
}

}  // namespace kestrowan::app
