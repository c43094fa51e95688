#include "documents/draft_pages_purge.h"

#include <exception>
#include <system_error>

#include "base/json.h"
#include "base/log.h"

namespace kestrowan::documents {

std::vector<std::filesystem::path> listDraftPageFiles(core::Connection& c) {
  std::vector<std::filesystem::path> files;
  core::Statement rows = c.prepare("SELECT id, image_paths_json FROM local_velmora_drafts_v2");
  while (rows.step()) {
    const std::string id = rows.text(0);
    const auto list = base::parseJson(rows.text(1));
    if (id.empty() || !list || !list->is_array()) continue;
    for (const auto& item : *list) {
      if (!item.is_string()) continue;
      const std::filesystem::path file(item.get<std::string>());
      if (file.parent_path().filename() != "draft_images" || file.filename().string().rfind(id + "_page", 0) != 0) {
        continue;
      }
      files.push_back(file);
    }
  }
  return files;
}

void DraftPagesPurge::beforeStoreWipe(core::Store& store) {
  listed_.clear();
  try {
    listed_ = store.with([](core::Connection& c) { return listDraftPageFiles(c); });
  } catch (const std::exception& e) {
    base::logf("[DB] listing the page files of the drafts failed: {}", e.what());
  }
}

void DraftPagesPurge::purgeEarlierAccount() {
  for (const auto& file : listed_) {
    std::error_code ec;
    std::filesystem::remove(file, ec);
  }
  listed_.clear();
}

}  // namespace kestrowan::documents
