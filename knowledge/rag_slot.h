#pragma once
// The engine and the wiki synthesizer as start-up publishes them: written once, read by calls
// that may arrive before start-up has got that far. While the start latch is armed such a call
// waits for start-up's knowledge step; after it, a call sees the engine or none, never half one.
#include <atomic>
#include <memory>

#include "base/start_latch.h"
#include "knowledge/knowledge_seams.h"
#include "knowledge/local_rag.h"

namespace kestrowan::knowledge {

inline constexpr const char* kErrNotInitialized = "RAG engine not initialized";

class RagSlot {
 public:
  std::shared_ptr<LocalRAG> rag() const;
  std::shared_ptr<WikiQueue> wikiSynth() const;
  void publish(std::shared_ptr<LocalRAG> rag, std::shared_ptr<WikiQueue> wiki);

  // Opened when start-up's knowledge step has ended.
  base::StartLatch& startLatch() { return latch_; }
  const base::StartLatch& startLatch() const { return latch_; }

 private:
  std::atomic<std::shared_ptr<LocalRAG>> rag_;
  std::atomic<std::shared_ptr<WikiQueue>> wiki_;
  base::StartLatch latch_;
};

}  // namespace kestrowan::knowledge
