#pragma once
// The engine and the wiki synthesizer as start-up publishes them: written once, read by calls
// that may arrive before start-up has got that far (they then see nothing, never half an engine).
#include <atomic>
#include <memory>

#include "knowledge/knowledge_seams.h"
#include "knowledge/local_rag.h"

namespace kestrowan::knowledge {

inline constexpr const char* kErrNotInitialized = "RAG engine not initialized";

class RagSlot {
 public:
  std::shared_ptr<LocalRAG> rag() const { return rag_.load(std::memory_order_acquire); }
  std::shared_ptr<WikiQueue> wikiSynth() const { return wiki_.load(std::memory_order_acquire); }
  void publish(std::shared_ptr<LocalRAG> rag, std::shared_ptr<WikiQueue> wiki) {
    wiki_.store(std::move(wiki), std::memory_order_release);
    rag_.store(std::move(rag), std::memory_order_release);
  }

 private:
  std::atomic<std::shared_ptr<LocalRAG>> rag_;
  std::atomic<std::shared_ptr<WikiQueue>> wiki_;
};

}  // namespace kestrowan::knowledge
