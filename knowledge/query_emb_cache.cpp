/*
 * Readers share the lock and a writer holds it alone. order_ lists each key of entries_ once,
 * oldest first, so the front is the next to go.
 */
#include "knowledge/query_emb_cache.h"

#include <mutex>

namespace kestrowan::knowledge {

std::optional<Vector> queryEmbCache::get(const std::string& key) const {
  std::shared_lock lock(mu_);
  const auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void queryEmbCache::set(const std::string& key, Vector v) {
  std::unique_lock lock(mu_);
  // Must return before order_ is touched, or the key would be listed twice.
  if (auto it = entries_.find(key); it != entries_.end()) {
    it->second = std::move(v);
    return;
  }
  if (entries_.size() >= maxSize_ && !order_.empty()) {
    entries_.erase(order_.front());
    order_.pop_front();
  }
  entries_.emplace(key, std::move(v));
  order_.push_back(key);
}

}  // namespace kestrowan::knowledge
