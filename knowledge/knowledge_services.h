#pragma once
// The knowledge base's services as app/ builds them, and the start-up step that opens the
// retrieval database.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/http_client.h"
#include "knowledge/document_index.h"
#include "knowledge/hybrid_search.h"
#include "knowledge/rag_slot.h"
#include "knowledge/wiki_reads.h"

namespace kestrowan::knowledge {

struct KnowledgeDeps {
  base::HttpClient& http;
  // Builds the wiki synthesizer on the engine's database and starts its worker; none yet.
  std::function<std::shared_ptr<WikiQueue>(core::Store&)> make_wiki_synth;
  TodoExtraction* todo = nullptr;
  // Replaces the local model server (tests, benchmarks).
  EmbeddingSource* embedder = nullptr;
};

class KnowledgeServices {
 public:
  explicit KnowledgeServices(KnowledgeDeps deps);

  // Opens, migrates and loads; the error text (already worded) when the engine stays unset.
  std::optional<std::string> initLocalRAG();
  RagSlot& slot() { return slot_; }

 private:
  std::function<std::shared_ptr<WikiQueue>(core::Store&)> make_wiki_synth_;
  std::unique_ptr<EmbeddingSource> own_embedder_;
  EmbeddingSource* embedder_;
  RagSlot slot_;

 public:
  DocumentIndex index;
  HybridSearch search;
  WikiReads wiki;
};

}  // namespace kestrowan::knowledge
