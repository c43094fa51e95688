#pragma once
// The folders that hold copies of the teacher's documents (the mirrored school documents, the
// draft page images, the silent exports): made private at every start, as the store's folder is,
// since an earlier version left them readable by every user of the computer.
#include <filesystem>
#include <vector>

namespace kestrowan::app {

// The folders above for the current profile and working folder.
std::vector<std::filesystem::path> documentCopyFolders();

// Each existing folder becomes 0700 and its files lose group and other access; a missing folder
// is not made, and symbolic links are left alone.
void tightenDocumentCopyFolders(const std::vector<std::filesystem::path>& folders);

}  // namespace kestrowan::app
