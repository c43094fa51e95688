#pragma once
// The page images of the velmora drafts kept on this machine, as their rows list them: removed
// with the drafts when another account claims the store.
#include <filesystem>
#include <vector>

#include "core/earlier_account_purge.h"
#include "core/store.h"

namespace kestrowan::documents {

// The listed page files that are the drafts' own: in a draft_images folder and named as a page
// of their draft (documents/draft_page_names.h); any other path a row may hold is left out.
std::vector<std::filesystem::path> listDraftPageFiles(core::Connection& c);

class DraftPagesPurge : public core::EarlierAccountPurge {
 public:
  // Lists the files while the rows are there.
  void beforeStoreWipe(core::Store& store) override;
  // Removes what was listed, then every page file left in draft_images; files already gone are
  // skipped.
  void purgeEarlierAccount() override;

 private:
  std::vector<std::filesystem::path> listed_;
};

}  // namespace kestrowan::documents
