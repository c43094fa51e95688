#pragma once
// The engine and the wiki synthesizer as start-up publishes them: written once, read by calls
// that may arrive before start-up has got that far. While the start latch is armed such a call
// waits for start-up's knowledge step; after it, a call sees the engine or none, never half one.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "knowledge/knowledge_seams.h"
#include "knowledge/local_rag.h"

namespace kestrowan::knowledge {

inline constexpr const char* kErrNotInitialized = "RAG engine not initialized";

class RagSlot {
 public:
  std::shared_ptr<LocalRAG> rag() const;
  std::shared_ptr<WikiQueue> wikiSynth() const;
  void publish(std::shared_ptr<LocalRAG> rag, std::shared_ptr<WikiQueue> wiki);

  // Armed before the bridge answers; opened when start-up's knowledge step has ended, however it
  // ended, and at a stop.
  void armStartLatch();
  void openStartLatch();
  // Calls held by the latch now; for tests.
  size_t waiting() const;

 private:
  void waitForStart() const;

  std::atomic<std::shared_ptr<LocalRAG>> rag_;
  std::atomic<std::shared_ptr<WikiQueue>> wiki_;
  std::atomic<bool> latched_{false};
  mutable std::mutex mu_;
  mutable std::condition_variable opened_;
  mutable size_t waiting_ = 0;
};

}  // namespace kestrowan::knowledge
