#pragma once
// The knowledge base's services as app/ builds them, and the start-up step that opens the
// retrieval database.
#include <chrono>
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

// How long the start's chunk load leaves the machine to the window, the first records and the
// page before it reads, unless a caller waits for it sooner.
inline constexpr std::chrono::milliseconds kStartSettle{1000};

struct KnowledgeDeps {
  base::HttpClient& http;
  // Builds the wiki synthesizer on the engine's database and starts its worker; none yet.
  std::function<std::shared_ptr<WikiQueue>(core::Store&)> make_wiki_synth;
  TodoExtraction* todo = nullptr;
  // Replaces the local model server (tests, benchmarks).
  EmbeddingSource* embedder = nullptr;
  // Runs on the engine's reload thread before each load there (tests hold the load with it).
  std::function<void()> before_load = {};
};

class KnowledgeServices {
 public:
  explicit KnowledgeServices(KnowledgeDeps deps);

  // Opens and migrates, publishes the engine and asks for its chunk load on the engine's reload
  // thread without waiting for it (the engine is "loading" until it ends; the reading begins
  // after kStartSettle or when a caller waits): no record waits for a load that grows with the
  // base. The error text (already worded) when the engine stays unset.
  std::optional<std::string> initLocalRAG();
  RagSlot& slot() { return slot_; }

 private:
  std::function<std::shared_ptr<WikiQueue>(core::Store&)> make_wiki_synth_;
  std::unique_ptr<EmbeddingSource> own_embedder_;
  EmbeddingSource* embedder_;
  std::function<void()> before_load_;
  RagSlot slot_;

 public:
  DocumentIndex index;
  HybridSearch search;
  WikiReads wiki;
};

}  // namespace kestrowan::knowledge
