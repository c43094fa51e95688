/*
 * Registers the knowledge operations on a core::Binder, each as a text name paired with a member
 * function and the address of the object it runs on. The functions are independent of one another,
 * so they can be called in whatever order suits the caller. The objects stay the caller's and must
 * live for as long as the binder can still call them.
 */
#include "knowledge/bindings.h"

namespace kestrowan::knowledge {

// Two objects inside services are bound here, index for the first three names and search for the
// last; the address of services itself is not handed over.
void bindKnowledgeOperations(core::Binder& binder, KnowledgeServices& services) {
  binder.bind("IndexDocument", &DocumentIndex::IndexDocument, &services.index);
  binder.bind("DeleteDocumentIndex", &DocumentIndex::DeleteDocumentIndex, &services.index);
  binder.bind("GetIndexedDocIDs", &DocumentIndex::GetIndexedDocIDs, &services.index);
  // The name and the result type are spelled out again here, so a rename or a new return type of
  // GetIndexedDocIDs has to be carried over by hand.
  binder.describeResult<std::optional<std::vector<std::string>>>("GetIndexedDocIDs");  // null when none
  binder.bind("SearchKnowledge", &HybridSearch::SearchKnowledge, &services.search);
}

void bindKnowledgeMirrorOperations(core::Binder& binder, KnowledgeMirror& mirror) {
  binder.bind("SyncKnowledge", &KnowledgeMirror::SyncKnowledge, &mirror);
  binder.bind("GetLocalKnowledge", &KnowledgeMirror::GetLocalKnowledge, &mirror);
  binder.bind("OpenLocalKnowledgeFile", &KnowledgeMirror::OpenLocalKnowledgeFile, &mirror);
  binder.bind("DeleteLocalKnowledge", &KnowledgeMirror::DeleteLocalKnowledge, &mirror);
}

void bindTodoExtractionOperations(core::Binder& binder, TodoExtractor& extractor) {
  binder.bind("ExtractTodoAndNotifyFromDoc", &TodoExtractor::ExtractTodoAndNotifyFromDoc, &extractor);
}

void bindQueryRefinementOperations(core::Binder& binder, QueryRefiner& refiner) {
  binder.bind("RefineSearchQuery", &QueryRefiner::RefineSearchQuery, &refiner);
}

void bindWikiOperations(core::Binder& binder, WikiReads& wiki) {
  binder.bind("GetWikiPages", &WikiReads::GetWikiPages, &wiki);
  binder.bind("GetWikiPage", &WikiReads::GetWikiPage, &wiki);
  binder.bind("SearchWikiPages", &WikiReads::SearchWikiPages, &wiki);
  binder.bind("GetOntologyGraph", &WikiReads::GetOntologyGraph, &wiki);
  binder.bind("GetWikiSynthesisStatus", &WikiReads::GetWikiSynthesisStatus, &wiki);
  binder.bind("TriggerWikiSynthesis", &WikiReads::TriggerWikiSynthesis, &wiki);
  binder.bind("DeleteWikiPage", &WikiReads::DeleteWikiPage, &wiki);
}

void bindLinkerOperations(core::Binder& binder, LinkerMirror& linkers) {
  binder.bind("SyncLinkers", &LinkerMirror::SyncLinkers, &linkers);
  binder.bind("GetLocalLinkers", &LinkerMirror::GetLocalLinkers, &linkers);
}

}  // namespace kestrowan::knowledge
