#pragma once
// The page images of the velmora drafts kept on this machine, as their rows list them: removed
// with the drafts when another account claims the store.
#include <filesystem>
#include <vector>

#include "core/store.h"

namespace kestrowan::core {

// The listed page files that are the drafts' own: in a draft_images folder and named after
// their draft ("<id>_page..."); any other path a row may hold is left out.
std::vector<std::filesystem::path> listDraftPageFiles(Connection& c);

// Removes each file; those already gone are skipped.
void removeDraftPageFiles(const std::vector<std::filesystem::path>& files);

}  // namespace kestrowan::core
