/*
 * Stores one rag_meta row per document, keyed by a prefix and the document's id, and moves
 * unfinished states to interrupted in bulk. Store errors end here, so a status problem cannot stop
 * the work it describes.
 */
#include "knowledge/wiki_status.h"

namespace kestrowan::knowledge {
namespace {

constexpr const char* kKeyPrefix = "wiki_status_";

}  // namespace

void setWikiStatus(core::Store& db, const std::string& docID, const std::string& status) {
  try {
    db.with([&](core::Connection& c) {
      c.exec("INSERT OR REPLACE INTO rag_meta(key, value) VALUES (?, ?)", kKeyPrefix + docID, status);
    });
  } catch (const core::StoreError&) {
  }
}

std::string getWikiStatus(core::Store& db, const std::string& docID) {
  try {
    return db.with([&](core::Connection& c) {
      auto stmt = c.prepare("SELECT value FROM rag_meta WHERE key = ?");
      stmt.bindAll(kKeyPrefix + docID);
      if (!stmt.step() || stmt.isNull(0)) return std::string(kWikiNone);
      return stmt.text(0);
    });
  } catch (const core::StoreError&) {
    return kWikiNone;
  }
}

void markInterruptedWikiRuns(core::Store& db) {
  try {
    db.with([&](core::Connection& c) {
      // The 12 is the length of kKeyPrefix and must change with it. Finished and failed rows stay,
      // because only pending and processing are replaced.
      c.exec("UPDATE rag_meta SET value = ? WHERE substr(key, 1, 12) = ? AND value IN (?, ?)", kWikiInterrupted,
             kKeyPrefix, kWikiPending, kWikiProcessing);
    });
  } catch (const core::StoreError&) {
  }
}

}  // namespace kestrowan::knowledge
