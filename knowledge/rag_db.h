#pragma once
// The knowledge base's own database file: where it lies and its schema with the version steps.
#include <filesystem>
#include <optional>
#include <string>

#include "core/store.h"

namespace kestrowan::knowledge {

inline constexpr const char* kRAGFileName = "knowledge_rag.db";
inline constexpr const char* kSchemaVersion = "v6";

// APPDATA/kestrowan/knowledge_rag.db, else ~/.kestrowan/kestrowan/knowledge_rag.db; the error
// text when neither base folder is known.
struct RAGPath {
  std::filesystem::path path;
  std::string error;
};
RAGPath localRAGDBPath();

// Brings any file to the current schema; a file of an unknown version loses its index, wiki and
// ontology tables (recreated empty) but keeps the other keys of rag_meta. Throws StoreError.
void migrateLocalRAG(core::Connection& db);

// Whether `rag_vectors` can be trusted on this file: it exists and the triggers that drop a side
// row whenever its `rag_embeddings` row is written or removed are all in place.
bool vectorSideTableReady(core::Connection& db);

}  // namespace kestrowan::knowledge
