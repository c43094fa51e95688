/*
 * Lends out database connections under one mutex, which is let go while a new one is being opened.
 * A taker gets a free store first, then a new one while opened_ is below count_; failing both,
 * acquire() sleeps on freed_ and tryAcquire() returns none. A lease gives its store back when
 * destroyed, so the pool must outlive its leases.
 */
#include "knowledge/search_connections.h"

namespace kestrowan::knowledge {

SearchConnections::SearchConnections(std::vector<std::unique_ptr<core::Store>> stores, core::Store& shared)
    : stores_(std::move(stores)), shared_(shared), count_(stores_.size()), opened_(stores_.size()) {
  for (const auto& s : stores_) free_.push_back(s.get());
}

// Without an opener the count is 0, which makes every lease the shared store.
SearchConnections::SearchConnections(Opener open, size_t count, core::Store& shared)
    : shared_(shared), open_(std::move(open)), count_(open_ ? count : 0) {}

SearchConnections::Lease::~Lease() {
  if (pool_) pool_->giveBack(store_);
}

SearchConnections::Lease SearchConnections::acquire() {
  std::unique_lock lock(mu_);
  for (;;) {
    if (auto lease = takeLocked(lock, 0)) return std::move(*lease);
    if (count_ == 0) return Lease(nullptr, &shared_);
    // One given back while this one was opening (and failed to) is taken, not slept beside.
    freed_.wait(lock, [this] { return !free_.empty() || opened_ < count_ || count_ == 0; });
  }
}

std::optional<SearchConnections::Lease> SearchConnections::tryAcquire(size_t spare) {
  std::unique_lock lock(mu_);
  return takeLocked(lock, spare);
}

std::optional<SearchConnections::Lease> SearchConnections::takeLocked(std::unique_lock<std::mutex>& lock,
                                                                       size_t spare) {
  // With a count of 4, one store held and a spare of 1, 0 + 3 allows a lease and so does 0 + 2,
  // but 0 + 1 does not.
  if (free_.size() + (count_ - opened_) <= spare) return std::nullopt;
  if (!free_.empty()) {
    core::Store* store = free_.back();
    free_.pop_back();
    return Lease(this, store);
  }
  if (opened_ >= count_) return std::nullopt;
  // Counted before unlocking, so that takers arriving during the opening cannot exceed count_.
  ++opened_;
  lock.unlock();
  std::unique_ptr<core::Store> store = open_();
  lock.lock();
  if (!store) {
    // The limit drops to what is open: 4 with one store open becomes 1, and with none it becomes
    // 0, which sends acquire() to the shared store.
    count_ = --opened_;
    freed_.notify_all();  // whoever waits for one that will not come looks again
    return std::nullopt;
  }
  stores_.push_back(std::move(store));
  return Lease(this, stores_.back().get());
}

void SearchConnections::closeAll() {
  std::vector<core::Store*> opened;
  {
    std::lock_guard lock(mu_);
    count_ = opened_;
    for (const auto& store : stores_) opened.push_back(store.get());
  }
  for (core::Store* store : opened) store->close();
}

void SearchConnections::giveBack(core::Store* store) {
  {
    std::lock_guard lock(mu_);
    free_.push_back(store);
  }
  freed_.notify_one();
}

}  // namespace kestrowan::knowledge
