#pragma once
// A document's Markdown into chunk rows, full-text rows and vectors; its removal; the list of
// indexed documents.
#include <optional>
#include <string>
#include <vector>

#include "base/background_tasks.h"
#include "base/json.h"
#include "knowledge/chunking.h"
#include "knowledge/rag_slot.h"

namespace kestrowan::knowledge {

inline constexpr const char* kUserUploadedSuffix = "_user_uploaded";
inline constexpr size_t kChunkMaxLen = 400;
inline constexpr size_t kChunkOverlap = 100;

class DocumentIndex {
 public:
  DocumentIndex(RagSlot& slot, TodoExtraction* todo) : slot_(slot), todo_(todo) {}

  // Throws core::OpError only when the engine is missing.
  void IndexDocument(const std::string& docID, const std::string& docTitle, const std::string& sourceType,
                     const std::string& markdownContent);
  void DeleteDocumentIndex(const std::string& docID);
  // The distinct ids, or null when nothing (or no engine) is there.
  base::Json GetIndexedDocIDs();

  // Until the to-do extractions started so far have ended (tests).
  void waitForBackground() { background_.waitIdle(); }

 private:
  RagSlot& slot_;
  TodoExtraction* todo_;
  base::BackgroundTasks background_;
};

// The rows a run would write already stand, whole and unchanged.
bool storedRowsMatch(core::Connection& db, const std::string& docID, const std::string& docTitle,
                     const std::string& sourceType, const std::string& hash, const std::vector<chunkResult>& chunks);

}  // namespace kestrowan::knowledge
