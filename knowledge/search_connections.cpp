#include "knowledge/search_connections.h"

namespace kestrowan::knowledge {

SearchConnections::SearchConnections(std::vector<std::unique_ptr<core::Store>> stores, core::Store& shared)
    : stores_(std::move(stores)), shared_(shared) {
  for (const auto& s : stores_) free_.push_back(s.get());
}

SearchConnections::Lease::~Lease() {
  if (pool_) pool_->giveBack(store_);
}

SearchConnections::Lease SearchConnections::acquire() {
  if (stores_.empty()) return Lease(nullptr, &shared_);
  std::unique_lock lock(mu_);
  freed_.wait(lock, [this] { return !free_.empty(); });
  core::Store* store = free_.back();
  free_.pop_back();
  return Lease(this, store);
}

void SearchConnections::giveBack(core::Store* store) {
  {
    std::lock_guard lock(mu_);
    free_.push_back(store);
  }
  freed_.notify_one();
}

}  // namespace kestrowan::knowledge
