#pragma once
// The vectors of recent questions, evicted by age of insertion (a read never renews a key).
#include <deque>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "knowledge/embeddings.h"

namespace kestrowan::knowledge {

class queryEmbCache {
 public:
  explicit queryEmbCache(size_t maxSize) : maxSize_(maxSize) {}
  std::optional<Vector> get(const std::string& key) const;
  void set(const std::string& key, Vector v);

 private:
  mutable std::shared_mutex mu_;
  std::unordered_map<std::string, Vector> entries_;
  std::deque<std::string> order_;
  size_t maxSize_;
};

inline queryEmbCache newQueryEmbCache(size_t maxSize) { return queryEmbCache(maxSize); }

}  // namespace kestrowan::knowledge
