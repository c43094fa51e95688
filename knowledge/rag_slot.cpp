/*
 * Hands out the engine and the wiki queue once the start latch lets the caller through, or null if
 * none was published.
 */
#include "knowledge/rag_slot.h"

namespace kestrowan::knowledge {

std::shared_ptr<LocalRAG> RagSlot::rag() const {
  latch_.wait();
  return rag_.load(std::memory_order_acquire);
}

std::shared_ptr<WikiQueue> RagSlot::wikiSynth() const {
  latch_.wait();
  return wiki_.load(std::memory_order_acquire);
}

// The queue goes in first, so whoever sees the engine finds the queue stored too.
void RagSlot::publish(std::shared_ptr<LocalRAG> rag, std::shared_ptr<WikiQueue> wiki) {
  wiki_.store(std::move(wiki), std::memory_order_release);
  rag_.store(std::move(rag), std::memory_order_release);
}

}  // namespace kestrowan::knowledge
