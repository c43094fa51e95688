#pragma once
// The names the velmora drafts' page files have had: "<id>_page<N>.webp" from earlier versions,
// "<id>_v<k>_page<N>.webp" since each save writes new names, and either with a temporary
// ending ".tmp-<random>" left by an interrupted write. One reader for every place that tells a
// page file by its name: the save counter, the start-up sweep and the purge of an earlier
// account's pages.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace kestrowan::documents {

struct DraftPageName {
  std::string draft_id;
  size_t save = 0;  // k of "_v<k>"; 0 in the earlier form
  size_t page = 0;  // N, counted from 1
  bool temporary = false;
};

// The parts of a page file's name, or nullopt for any other name. Without the draft's id an id
// that itself ends in "_v<k>" cannot be told from the save counter; the reader takes it as one.
std::optional<DraftPageName> readDraftPageName(std::string_view file_name);
// The same, for a page file of the draft `draft_id` only.
std::optional<DraftPageName> readDraftPageName(std::string_view file_name, std::string_view draft_id);

// Removes from `dir` every regular file (never a link) named as a page file whose full path is
// not in `keep`.
void removePageFilesIn(const std::filesystem::path& dir, const std::set<std::string>& keep);

}  // namespace kestrowan::documents
