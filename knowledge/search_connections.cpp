#include "knowledge/search_connections.h"

namespace kestrowan::knowledge {

SearchConnections::SearchConnections(std::vector<std::unique_ptr<core::Store>> stores, core::Store& shared)
    : stores_(std::move(stores)), shared_(shared), count_(stores_.size()), opened_(stores_.size()) {
  for (const auto& s : stores_) free_.push_back(s.get());
}

SearchConnections::SearchConnections(Opener open, size_t count, core::Store& shared)
    : shared_(shared), open_(std::move(open)), count_(open_ ? count : 0) {}

SearchConnections::Lease::~Lease() {
  if (pool_) pool_->giveBack(store_);
}

SearchConnections::Lease SearchConnections::acquire() {
  std::unique_lock lock(mu_);
  for (;;) {
    if (auto lease = takeLocked(lock)) return std::move(*lease);
    if (count_ == 0) return Lease(nullptr, &shared_);
    freed_.wait(lock);
  }
}

std::optional<SearchConnections::Lease> SearchConnections::tryAcquire() {
  std::unique_lock lock(mu_);
  return takeLocked(lock);
}

std::optional<SearchConnections::Lease> SearchConnections::takeLocked(std::unique_lock<std::mutex>& lock) {
  if (!free_.empty()) {
    core::Store* store = free_.back();
    free_.pop_back();
    return Lease(this, store);
  }
  if (opened_ >= count_) return std::nullopt;
  ++opened_;
  lock.unlock();
  std::unique_ptr<core::Store> store = open_();
  lock.lock();
  if (!store) {
    count_ = --opened_;
    freed_.notify_all();  // whoever waits for one that will not come looks again
    return std::nullopt;
  }
  stores_.push_back(std::move(store));
  return Lease(this, stores_.back().get());
}

size_t SearchConnections::capacity() {
  std::lock_guard lock(mu_);
  return count_;
}

void SearchConnections::giveBack(core::Store* store) {
  {
    std::lock_guard lock(mu_);
    free_.push_back(store);
  }
  freed_.notify_one();
}

}  // namespace kestrowan::knowledge
