/*
 * Locates the knowledge database file and brings its schema to the current version.
 * migrateLocalRAG runs migrateSteps in one transaction and, if a store error ends that, once more
 * without one. The steps move v4 and v5 forward in place, drop the tables if the version still
 * differs from the current one, then create whatever is absent. The side table for vectors comes
 * last, since its triggers sit on rag_embeddings and need that table to exist.
 */
#include "knowledge/rag_db.h"

#include <cstdlib>

#include "base/log.h"
#include "knowledge/chunk_seams.h"
#include "platform/private_dir.h"

namespace kestrowan::knowledge {
namespace {

constexpr const char* kCreateWiki = R"(
CREATE TABLE IF NOT EXISTS wiki_pages (
  id TEXT PRIMARY KEY,
  topic TEXT NOT NULL,
  content TEXT NOT NULL,
  source_doc_ids TEXT NOT NULL DEFAULT '[]',
  synth_model TEXT NOT NULL DEFAULT '',
  created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
  updated_at DATETIME DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS idx_wiki_pages_topic ON wiki_pages(topic);
CREATE INDEX IF NOT EXISTS idx_wiki_pages_updated ON wiki_pages(updated_at DESC);
)";

// The UNIQUE constraint is the conflict target that upsertOntologyTriples names; without it SQLite
// rejects that INSERT. confidence is not set there, so new rows take the default 1.0. wiki_id is a
// plain column, so deleting a page does not remove its triples.
constexpr const char* kCreateOntology = R"(
CREATE TABLE IF NOT EXISTS ontology_triples (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  subject TEXT NOT NULL,
  predicate TEXT NOT NULL,
  object TEXT NOT NULL,
  wiki_id TEXT,
  confidence REAL DEFAULT 1.0,
  UNIQUE(subject, predicate, object)
);
CREATE INDEX IF NOT EXISTS idx_ontology_subject ON ontology_triples(subject);
CREATE INDEX IF NOT EXISTS idx_ontology_object ON ontology_triples(object);
)";

constexpr const char* kCreateChunks = R"(
CREATE TABLE IF NOT EXISTS rag_chunks (
  id TEXT PRIMARY KEY,
  doc_id TEXT NOT NULL,
  doc_title TEXT NOT NULL,
  source_type TEXT NOT NULL,
  chunk_index INTEGER NOT NULL,
  chunk_text TEXT NOT NULL,
  display_text TEXT NOT NULL,
  heading_context TEXT NOT NULL,
  doc_hash TEXT NOT NULL,
  created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS idx_rag_chunks_doc_id ON rag_chunks(doc_id);
CREATE INDEX IF NOT EXISTS idx_rag_chunks_doc_hash ON rag_chunks(doc_id, doc_hash);
)";

constexpr const char* kCreateEmbeddings =
    "CREATE TABLE IF NOT EXISTS rag_embeddings (chunk_id TEXT PRIMARY KEY, embedding BLOB NOT NULL);";

// chunk_id is stored to lead back to the chunk but is not searchable; a MATCH on the table looks
// in the other three columns.
constexpr const char* kCreateFts =
    "CREATE VIRTUAL TABLE IF NOT EXISTS rag_fts USING fts5(chunk_id UNINDEXED, chunk_text, display_text, doc_title);";

// The vectors beside their stored text, read without parsing. The text stays the truth: any
// write to rag_embeddings, by this build, an older one or plain SQL, drops the side row, and a
// load reads the text of a chunk without one.
constexpr const char* kCreateVectors =
    "CREATE TABLE IF NOT EXISTS rag_vectors (chunk_id TEXT PRIMARY KEY, vec BLOB NOT NULL);";
// The insert trigger is also needed for INSERT OR REPLACE, which by default fires no delete
// trigger for the row it replaces. The update trigger clears both ids because chunk_id itself may
// change. A side row must be written after its embedding, or these triggers remove it again.
constexpr const char* kCreateVectorTriggers = R"(
CREATE TRIGGER IF NOT EXISTS rag_vectors_drop_on_insert AFTER INSERT ON rag_embeddings BEGIN
  DELETE FROM rag_vectors WHERE chunk_id = NEW.chunk_id;
END;
CREATE TRIGGER IF NOT EXISTS rag_vectors_drop_on_update AFTER UPDATE ON rag_embeddings BEGIN
  DELETE FROM rag_vectors WHERE chunk_id = OLD.chunk_id OR chunk_id = NEW.chunk_id;
END;
CREATE TRIGGER IF NOT EXISTS rag_vectors_drop_on_delete AFTER DELETE ON rag_embeddings BEGIN
  DELETE FROM rag_vectors WHERE chunk_id = OLD.chunk_id;
END;
)";
// Gives two numbers, the triggers found and the tables found, which must be 3 and 1. It looks at
// names, not bodies: a changed trigger body under the same name would not replace the old one in
// an existing file.
constexpr const char* kCountVectorGuards =
    "SELECT (SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'rag_embeddings' AND name IN "
    "('rag_vectors_drop_on_insert', 'rag_vectors_drop_on_update', 'rag_vectors_drop_on_delete')), "
    "(SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'rag_vectors')";

// An absent row or a store error both read as an empty version, which matches no upgrade step and
// so leads to the rebuild.
std::string readVersion(core::Connection& db) {
  try {
    auto stmt = db.prepare("SELECT value FROM rag_meta WHERE key = 'schema_version'");
    if (stmt.step()) return stmt.text(0);
  } catch (const core::StoreError&) {
  }
  return "";
}

void setVersion(core::Connection& db, const char* version) {
  db.exec("INSERT OR REPLACE INTO rag_meta (key, value) VALUES ('schema_version', ?)", std::string(version));
}

// Swallows store errors only; any other exception still leaves the function.
template <typename Fn>
void ignoringFailure(Fn&& fn) {
  try {
    fn();
  } catch (const core::StoreError&) {
  }
}

}  // namespace

RAGPath localRAGDBPath() {
  const auto dir = platform::programDataDir();
  if (!dir) return {{}, "failed to get RAG db path: $HOME is not defined"};
  return {*dir / kRAGFileName, ""};
}

namespace {

// Side rows written while a trigger was missing (rag_embeddings dropped and made again, by an
// older build's migration for one) may be stale: without every trigger the table starts over.
void ensureVectorSideTable(core::Connection& db) {
  db.execScript(kCreateVectors);
  if (vectorSideTableReady(db)) return;
  // Clearing comes before the triggers are made: if this stops halfway, the guards are still
  // incomplete and the next run clears the table again.
  db.execScript("DELETE FROM rag_vectors;");
  db.execScript(kCreateVectorTriggers);
}

void migrateSteps(core::Connection& db) {
  db.execScript("CREATE TABLE IF NOT EXISTS rag_meta (key TEXT PRIMARY KEY, value TEXT);");
  std::string version = readVersion(db);
  // A v4 file passes through both steps, v4 to v5 to v6, and keeps its chunks on the way. The
  // stored version is written only after the table's script succeeded, while the local one moves
  // on regardless, so the next step still runs.
  if (version == "v4") {
    ignoringFailure([&] {
      db.execScript(kCreateWiki);
      setVersion(db, "v5");
    });
    version = "v5";
  }
  if (version == "v5") {
    ignoringFailure([&] {
      db.execScript(kCreateOntology);
      setVersion(db, "v6");
    });
    version = "v6";
  }
  // Any other version, an empty or unknown one included, loses all five tables with their content.
  // Raising kSchemaVersion without adding a step above therefore discards existing data. Each drop
  // is guarded by itself, so one failure does not keep the rest.
  if (version != kSchemaVersion) {
    for (const char* table : {"rag_fts", "rag_embeddings", "rag_chunks", "wiki_pages", "ontology_triples"}) {
      ignoringFailure([&] { db.execScript(std::string("DROP TABLE IF EXISTS ") + table + ";"); });
    }
    ignoringFailure([&] { setVersion(db, kSchemaVersion); });
  }
  try {
    db.execScript(kCreateOntology);
  } catch (const core::StoreError& e) {
    base::consolePrint(std::string("Ontology DB create error: ") + e.what());
  }
  // These scripts are not guarded: an error here ends migrateSteps, which starts the second pass
  // or, if it is already running, reaches the caller.
  db.execScript(std::string(kCreateWiki) + kCreateChunks);
  ignoringFailure([&] { db.execScript(kCreateEmbeddings); });
  db.execScript(kCreateFts);
  mendChunkSeams(db);
  ignoringFailure([&] { ensureVectorSideTable(db); });
}

}  // namespace

void migrateLocalRAG(core::Connection& db) {
  // One commit for a new file (not one per table), one read of the schema for an existing one.
  try {
    // A deferred transaction takes no lock when it begins; SQLite takes the write lock at the
    // first statement that writes.
    core::Transaction batch(db, core::Transaction::Kind::kDeferred);
    migrateSteps(db);
    batch.commit();
    return;
  } catch (const core::StoreError&) {
  }
  // Undone by the failure: step by step, each failure handled as its step says.
  migrateSteps(db);
}

bool vectorSideTableReady(core::Connection& db) {
  auto stmt = db.prepare(kCountVectorGuards);
  return stmt.step() && stmt.integer(0) == 3 && stmt.integer(1) == 1;
}

}  // namespace kestrowan::knowledge
