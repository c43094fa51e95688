/*
 * Collects the image paths listed in the draft rows and deletes such files, passing over rows and
 * paths that do not fit and files that cannot be removed.
 */
#include "core/draft_page_files.h"

#include <system_error>

#include "base/json.h"

namespace kestrowan::core {

std::vector<std::filesystem::path> listDraftPageFiles(Connection& c) {
  std::vector<std::filesystem::path> files;
  Statement rows = c.prepare("SELECT id, image_paths_json FROM local_velmora_drafts_v2");
  while (rows.step()) {
    const std::string id = rows.text(0);
    const auto list = base::parseJson(rows.text(1));
    if (id.empty() || !list || !list->is_array()) continue;
    for (const auto& item : *list) {
      if (!item.is_string()) continue;
      const std::filesystem::path file(item.get<std::string>());
      // rfind at position 0 is a prefix test: for draft "7", "draft_images/7_page1.png" passes and
      // "draft_images/17_page1.png" does not.
      if (file.parent_path().filename() != "draft_images" || file.filename().string().rfind(id + "_page", 0) != 0) {
        continue;
      }
      files.push_back(file);
    }
  }
  return files;
}

void removeDraftPageFiles(const std::vector<std::filesystem::path>& files) {
  for (const auto& file : files) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
  }
}

}  // namespace kestrowan::core
