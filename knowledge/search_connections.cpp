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
    if (!free_.empty()) {
      core::Store* store = free_.back();
      free_.pop_back();
      return Lease(this, store);
    }
    if (opened_ < count_) {
      ++opened_;
      lock.unlock();
      std::unique_ptr<core::Store> store = open_();
      lock.lock();
      if (store) {
        stores_.push_back(std::move(store));
        return Lease(this, stores_.back().get());
      }
      count_ = --opened_;
      freed_.notify_all();  // whoever waits for one that will not come looks again
    }
    if (count_ == 0) return Lease(nullptr, &shared_);
    freed_.wait(lock);
  }
}

void SearchConnections::giveBack(core::Store* store) {
  {
    std::lock_guard lock(mu_);
    free_.push_back(store);
  }
  freed_.notify_one();
}

}  // namespace kestrowan::knowledge
