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

// A document's full-text rows stand at its chunk rows' rowids and are found by key; a row counts
// only when its chunk id agrees. Rows an older file wrote at rowids of their own are found by
// chunk id, which reads the whole table, and only while some of the document's rows lack one.
inline constexpr const char* kCountAlignedFtsSql =
    "SELECT count(*) FROM rag_chunks c JOIN rag_fts f ON f.rowid = c.rowid WHERE c.doc_id = ? AND f.chunk_id = c.id";
inline constexpr const char* kDeleteAlignedFtsSql =
    "DELETE FROM rag_fts WHERE rowid IN (SELECT f.rowid FROM rag_chunks c JOIN rag_fts f ON f.rowid = c.rowid "
    "WHERE c.doc_id = ? AND f.chunk_id = c.id)";
inline constexpr const char* kInsertAlignedFtsSql =
    "INSERT INTO rag_fts (rowid, chunk_id, chunk_text, display_text, doc_title) VALUES (?, ?, ?, ?, ?)";

// Removes a document's full-text rows; throws core::StoreError.
void deleteFullTextRows(core::Connection& c, const std::string& docID);

// The rows a run would write already stand, whole and unchanged. Full-text rows an older file
// left at rowids of their own are rewritten at their chunks' rowids on the way (same texts, no
// new vectors), so the document is found by key from then on.
bool storedRowsMatch(core::Connection& db, const std::string& docID, const std::string& docTitle,
                     const std::string& sourceType, const std::string& hash, const std::vector<chunkResult>& chunks);

}  // namespace kestrowan::knowledge
