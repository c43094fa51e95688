#include "knowledge/document_index.h"

#include "core/op_error.h"
#include "core/store_failure.h"
#include "knowledge/account_uploads.h"
#include "knowledge/vector_bytes.h"
#include "knowledge/vector_scan.h"

namespace kestrowan::knowledge {
namespace {

bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

template <typename Fn>
void ignoringFailure(Fn&& fn) {
  try {
    fn();
  } catch (const core::StoreError&) {
  }
}

constexpr const char* kCountFtsByChunkIdSql =
    "SELECT count(*) FROM rag_fts WHERE chunk_id IN (SELECT id FROM rag_chunks WHERE doc_id = ?)";
constexpr const char* kDeleteFtsByChunkIdSql =
    "DELETE FROM rag_fts WHERE chunk_id IN (SELECT id FROM rag_chunks WHERE doc_id = ?)";

int64_t countOf(core::Connection& c, const char* sql, const std::string& docID) {
  auto stmt = c.prepare(sql);
  stmt.bindAll(docID);
  return stmt.step() ? stmt.integer(0) : 0;
}

// At the chunk row's rowid; where an older file's row of another chunk holds that rowid, at a
// rowid of its own (found by chunk id, as that file's rows are).
void insertFtsRow(core::Connection& c, int64_t rowid, const std::string& chunkID, const std::string& text,
                  const std::string& display, const std::string& title) {
  try {
    c.exec(kInsertAlignedFtsSql, rowid, chunkID, text, display, title);
  } catch (const core::StoreError&) {
    c.exec("INSERT INTO rag_fts (chunk_id, chunk_text, display_text, doc_title) VALUES (?, ?, ?, ?)", chunkID, text,
           display, title);
  }
}

// The numbers as a load reads them back from the text just written, so that the side row and
// the text can never give two caches.
void writeVectorSideRow(core::Connection& c, const std::string& chunkID, std::string_view stored) {
  Vector v(vectorRoom(stored));
  const DecodedVector read = decodeVector(stored, v.data(), v.size());
  if (read.outcome != DecodedVector::kRead) return;
  auto stmt = c.prepare("INSERT OR REPLACE INTO rag_vectors (chunk_id, vec) VALUES (?, ?)");
  stmt.bind(1, chunkID).bindBlob(2, vectorToBytes(std::span<const double>(v.data(), read.count)));
  stmt.run();
}

void deleteDocumentRows(core::Store& db, const std::string& docID) {
  db.with([&](core::Connection& c) {
    ignoringFailure([&] { deleteFullTextRows(c, docID); });
    ignoringFailure([&] {
      c.exec("DELETE FROM rag_embeddings WHERE chunk_id IN (SELECT id FROM rag_chunks WHERE doc_id = ?)", docID);
    });
    ignoringFailure([&] { c.exec("DELETE FROM rag_chunks WHERE doc_id = ?", docID); });
  });
}

void realignFtsRows(core::Connection& c, const std::string& docID) {
  core::Transaction tx(c);
  c.exec(kDeleteFtsByChunkIdSql, docID);
  auto rows = c.prepare("SELECT rowid, id, chunk_text, display_text, doc_title FROM rag_chunks WHERE doc_id = ?");
  rows.bindAll(docID);
  while (rows.step()) insertFtsRow(c, rows.integer(0), rows.text(1), rows.text(2), rows.text(3), rows.text(4));
  tx.commit();
}

}  // namespace

void deleteFullTextRows(core::Connection& c, const std::string& docID) {
  const int64_t aligned = countOf(c, kCountAlignedFtsSql, docID);
  if (aligned > 0) c.exec(kDeleteAlignedFtsSql, docID);
  if (aligned < countOf(c, "SELECT count(*) FROM rag_chunks WHERE doc_id = ?", docID)) {
    c.exec(kDeleteFtsByChunkIdSql, docID);
  }
}

bool storedRowsMatch(core::Connection& db, const std::string& docID, const std::string& docTitle,
                     const std::string& sourceType, const std::string& hash, const std::vector<chunkResult>& chunks) {
  auto stmt = db.prepare(
      "SELECT id, doc_title, source_type, chunk_index, chunk_text, display_text, heading_context, doc_hash "
      "FROM rag_chunks WHERE doc_id = ? ORDER BY chunk_index");
  stmt.bindAll(docID);
  size_t n = 0;
  while (stmt.step()) {
    if (n >= chunks.size()) return false;
    const chunkResult& c = chunks[n];
    if (stmt.text(0) != docID + "_" + std::to_string(c.index) || stmt.text(1) != docTitle ||
        stmt.text(2) != sourceType || stmt.integer(3) != c.index || stmt.text(4) != c.text ||
        stmt.text(5) != c.displayText || stmt.text(6) != c.headingContext || stmt.text(7) != hash) {
      return false;
    }
    ++n;
  }
  // No rows at all is never "unchanged": a text that gives no chunk is indexed again each time.
  if (n == 0 || n != chunks.size()) return false;
  if (countOf(db, kCountAlignedFtsSql, docID) == static_cast<int64_t>(n)) return true;
  if (countOf(db, kCountFtsByChunkIdSql, docID) != static_cast<int64_t>(n)) return false;
  try {
    realignFtsRows(db, docID);
  } catch (const core::StoreError&) {
    // Still found the old way; the next run tries again.
  }
  return true;
}

void DocumentIndex::IndexDocument(const std::string& docID, const std::string& docTitle, const std::string& sourceType,
                                  const std::string& markdownContent) {
  const auto rag = slot_.rag();
  if (!rag) throw core::OpError(kErrNotInitialized);
  const bool uploaded = endsWith(sourceType, kUserUploadedSuffix);
  const std::string storedType = uploaded ? sourceType.substr(0, sourceType.size() - std::string(kUserUploadedSuffix).size())
                                          : sourceType;
  const std::string hash = simpleHash(markdownContent);
  const auto chunks = splitMarkdownChunks(markdownContent, docTitle, kChunkMaxLen, kChunkOverlap);

  const auto lock = rag->documentLock(docID);
  std::unique_lock run(*lock);
  core::Store& db = rag->db();
  bool unchanged = false;
  ignoringFailure([&] {
    unchanged = db.with([&](core::Connection& c) { return storedRowsMatch(c, docID, docTitle, storedType, hash, chunks); });
  });
  if (uploaded) ignoringFailure([&] { db.with([&](core::Connection& c) { markAccountUpload(c, docID); }); });
  if (unchanged) return;

  deleteDocumentRows(db, docID);
  size_t written_rows = 0;
  std::string first_failure;
  // After the model server failed once, the run's other chunks go without vectors (found by
  // full text) rather than each waiting out its own time-out.
  bool vectors = true;
  for (const chunkResult& chunk : chunks) {
    const std::string chunkID = docID + "_" + std::to_string(chunk.index);
    bool written = false;
    db.with([&](core::Connection& c) {
      try {
        c.exec("INSERT INTO rag_chunks (id, doc_id, doc_title, source_type, chunk_index, chunk_text, display_text, "
               "heading_context, doc_hash) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
               chunkID, docID, docTitle, storedType, chunk.index, chunk.text, chunk.displayText, chunk.headingContext,
               hash);
        written = true;
      } catch (const core::StoreError& e) {
        if (first_failure.empty()) first_failure = core::storeFailureText(e);
        return;
      }
      const int64_t rowid = c.lastInsertRowId();
      ignoringFailure([&] { insertFtsRow(c, rowid, chunkID, chunk.text, chunk.displayText, docTitle); });
    });
    if (!written) continue;
    ++written_rows;
    if (!vectors) continue;
    // The model server is asked outside the database's lock: searches go on meanwhile.
    const EmbeddingResult emb = rag->embedder().getLocalEmbedding(nullptr, chunk.text, kChunkEmbeddingTimeout);
    if (!emb.ok()) vectors = false;
    if (!emb.ok() || emb.embedding.empty()) continue;
    const auto blob = embeddingToBlob(emb.embedding);
    if (!blob) continue;
    db.with([&](core::Connection& c) {
      ignoringFailure([&] {
        // The side row after the text: the text's write drops the old one.
        core::Transaction tx(c);
        auto stmt = c.prepare("INSERT OR REPLACE INTO rag_embeddings (chunk_id, embedding) VALUES (?, ?)");
        stmt.bind(1, chunkID).bindBlob(2, *blob);
        stmt.run();
        ignoringFailure([&] { writeVectorSideRow(c, chunkID, *blob); });
        tx.commit();
      });
    });
  }
  run.unlock();

  rag->reloadDocumentInBackground(docID);
  // Nothing stored (a full disk, a read-only file): the caller must not believe the new text is
  // searchable. The rows of the old text are gone already, so the cache is reloaded all the same.
  if (!chunks.empty() && written_rows == 0) throw core::OpError(first_failure);
  if (auto wiki = slot_.wikiSynth()) wiki->Enqueue(docID);
  if (uploaded && todo_) {
    background_.start([todo = todo_, docTitle, markdownContent] {
      try {
        todo->ExtractTodoAndNotifyFromDoc(docTitle, markdownContent);
      } catch (const core::OpError&) {
        // The extraction has logged why; nobody waits for its answer here.
      }
    });
  }
}

void DocumentIndex::DeleteDocumentIndex(const std::string& docID) {
  const auto rag = slot_.rag();
  if (!rag) return;
  {
    const auto lock = rag->documentLock(docID);
    std::lock_guard run(*lock);
    deleteDocumentRows(rag->db(), docID);
  }
  rag->reloadDocumentInBackground(docID);
}

base::Json DocumentIndex::GetIndexedDocIDs() {
  const auto rag = slot_.rag();
  if (!rag) return nullptr;
  base::Json ids = base::Json::array();
  try {
    rag->db().with([&](core::Connection& c) {
      auto stmt = c.prepare("SELECT DISTINCT doc_id FROM rag_chunks");
      while (stmt.step()) ids.push_back(stmt.text(0));
    });
  } catch (const core::StoreError& e) {
    throw core::OpError(core::storeFailureText(e));
  }
  if (ids.empty()) return nullptr;
  return ids;
}

}  // namespace kestrowan::knowledge
