#include "knowledge/rag_slot.h"

namespace kestrowan::knowledge {

std::shared_ptr<LocalRAG> RagSlot::rag() const {
  waitForStart();
  return rag_.load(std::memory_order_acquire);
}

std::shared_ptr<WikiQueue> RagSlot::wikiSynth() const {
  waitForStart();
  return wiki_.load(std::memory_order_acquire);
}

void RagSlot::publish(std::shared_ptr<LocalRAG> rag, std::shared_ptr<WikiQueue> wiki) {
  wiki_.store(std::move(wiki), std::memory_order_release);
  rag_.store(std::move(rag), std::memory_order_release);
}

void RagSlot::armStartLatch() { latched_.store(true, std::memory_order_release); }

void RagSlot::openStartLatch() {
  {
    std::lock_guard lock(mu_);
    latched_.store(false, std::memory_order_release);
  }
  opened_.notify_all();
}

void RagSlot::waitForStart() const {
  if (!latched_.load(std::memory_order_acquire)) return;
  std::unique_lock lock(mu_);
  ++waiting_;
  opened_.wait(lock, [this] { return !latched_.load(std::memory_order_acquire); });
  --waiting_;
}

size_t RagSlot::waiting() const {
  std::lock_guard lock(mu_);
  return waiting_;
}

}  // namespace kestrowan::knowledge
