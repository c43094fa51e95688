/*
 * Keeps one marker row in rag_meta for each uploaded document and later uses those markers to find
 * what to delete. The purge reads the markers, looks up the wiki pages that cite those documents,
 * deletes both groups in one transaction and then reloads the chunk cache. A document that was
 * never marked keeps its chunks and vectors.
 */
#include "knowledge/account_uploads.h"

#include <algorithm>
#include <vector>

#include "base/json.h"
#include "base/log.h"
#include "knowledge/document_index.h"

namespace kestrowan::knowledge {
namespace {

constexpr char kUploadKeyPrefix[] = "account_upload_";

std::vector<std::string> markedUploads(core::Connection& c) {
  std::vector<std::string> ids;
  // SQL substr counts from 1. The prefix has 15 characters, so "account_upload_ab" is matched on
  // characters 1 to 15 and yields "ab" from 16 on. LIKE would treat the underscores as wildcards.
  auto stmt = c.prepare("SELECT substr(key, ?) FROM rag_meta WHERE substr(key, 1, ?) = ?");
  const int prefix = static_cast<int>(std::string(kUploadKeyPrefix).size());
  stmt.bindAll(prefix + 1, prefix, kUploadKeyPrefix);
  while (stmt.step()) ids.push_back(stmt.text(0));
  return ids;
}

// The wiki pages that drew on any of the documents.
std::vector<std::string> pagesDrawnFrom(core::Connection& c, const std::vector<std::string>& doc_ids) {
  std::vector<std::string> pages;
  auto stmt = c.prepare("SELECT id, source_doc_ids FROM wiki_pages");
  while (stmt.step()) {
    const auto sources = base::parseJson(stmt.text(1));
    if (!sources || !sources->is_array()) continue;
    const bool drawn = std::any_of(sources->begin(), sources->end(), [&](const base::Json& id) {
      return id.is_string() && std::find(doc_ids.begin(), doc_ids.end(), id.get<std::string>()) != doc_ids.end();
    });
    // One shared source is enough, so a page that also drew on unmarked documents is listed and
    // later deleted whole.
    if (drawn) pages.push_back(stmt.text(0));
  }
  return pages;
}

}  // namespace

void markAccountUpload(core::Connection& c, const std::string& docID) {
  c.exec("INSERT OR REPLACE INTO rag_meta (key, value) VALUES (?, '1')", kUploadKeyPrefix + docID);
}

void AccountUploadsPurge::purgeEarlierAccount() {
  const auto rag = slot_.rag();
  if (!rag) return;
  try {
    rag->db().with([](core::Connection& c) {
      const std::vector<std::string> uploads = markedUploads(c);
      if (uploads.empty()) return;
      const std::vector<std::string> pages = pagesDrawnFrom(c, uploads);
      core::Transaction tx(c);
      for (const auto& id : uploads) {
        deleteFullTextRows(c, id);
        // The vectors are found through rag_chunks, so they must go before the chunks do.
        c.exec("DELETE FROM rag_embeddings WHERE chunk_id IN (SELECT id FROM rag_chunks WHERE doc_id = ?)", id);
        c.exec("DELETE FROM rag_chunks WHERE doc_id = ?", id);
        c.exec("DELETE FROM rag_meta WHERE key IN (?, ?)", kUploadKeyPrefix + id, "wiki_status_" + id);
      }
      for (const auto& page : pages) {
        c.exec("DELETE FROM ontology_triples WHERE wiki_id = ?", page);
        c.exec("DELETE FROM wiki_pages WHERE id = ?", page);
      }
      tx.commit();
    });
  } catch (const core::StoreError& e) {
    base::logf("[RAG] removing the earlier account's uploads failed: {}", e.what());
    return;
  }
  // This also runs when nothing was marked, since the early return above leaves only the lambda.
  rag->warmUpRAGCache();
}

}  // namespace kestrowan::knowledge
