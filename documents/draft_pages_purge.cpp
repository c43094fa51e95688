#include "documents/draft_pages_purge.h"

#include <exception>
#include <system_error>

#include "base/json.h"
#include "base/log.h"
#include "documents/draft_page_names.h"
#include "documents/velmora_drafts.h"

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
      if (file.parent_path().filename() != "draft_images" || !readDraftPageName(file.filename().string(), id)) {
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
  // No row is left to list a page: whatever page file the folder still holds (an unlisted one of
  // a failed save, one a row named otherwise) was the earlier account's too.
  if (const auto dir = draftImagesDir()) removePageFilesIn(*dir, {});
}

}  // namespace kestrowan::documents
