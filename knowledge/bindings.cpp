#include "knowledge/bindings.h"

namespace kestrowan::knowledge {

void bindKnowledgeOperations(core::Binder& binder, KnowledgeServices& services) {
  binder.bind("IndexDocument", &DocumentIndex::IndexDocument, &services.index);
  binder.bind("DeleteDocumentIndex", &DocumentIndex::DeleteDocumentIndex, &services.index);
  binder.bind("GetIndexedDocIDs", &DocumentIndex::GetIndexedDocIDs, &services.index);
  binder.bind("SearchKnowledge", &HybridSearch::SearchKnowledge, &services.search);
}

}  // namespace kestrowan::knowledge
