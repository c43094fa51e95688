#pragma once
// The documents a teacher uploaded on this PC, as opposed to the school's mirrored ones: marked
// when indexed, and removed from the retrieval database (with the wiki pages made from them and
// their triples) when a sign-in claims the store for another account.
#include <string>

#include "core/earlier_account_purge.h"
#include "core/store.h"
#include "knowledge/rag_slot.h"

namespace kestrowan::knowledge {

// Records that `docID` was indexed from this PC's own upload.
void markAccountUpload(core::Connection& c, const std::string& docID);

class AccountUploadsPurge : public core::EarlierAccountPurge {
 public:
  explicit AccountUploadsPurge(RagSlot& slot) : slot_(slot) {}

  // Removes every marked upload's chunks, vectors, full-text rows, wiki status, the wiki pages
  // that drew on it and their triples, then reloads the chunk cache so no search finds them.
  void purgeEarlierAccount() override;

 private:
  RagSlot& slot_;
};

}  // namespace kestrowan::knowledge
