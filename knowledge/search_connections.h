#pragma once
// A few read-only connections that searches take one each, so that a long full-text query
// never holds up another search.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/store.h"

namespace kestrowan::knowledge {

inline constexpr size_t kSearchConnections = 4;

class SearchConnections {
 public:
  // A further connection to the file, or none when it cannot be opened.
  using Opener = std::function<std::unique_ptr<core::Store>()>;

  // Without any store of its own, every lease is `shared` (its own lock orders the users).
  SearchConnections(std::vector<std::unique_ptr<core::Store>> stores, core::Store& shared);
  // Up to `count` stores opened by `open` as searches first need them, so that none is opened
  // before the first search; once one cannot be opened, no further one is tried.
  SearchConnections(Opener open, size_t count, core::Store& shared);
  SearchConnections(const SearchConnections&) = delete;
  SearchConnections& operator=(const SearchConnections&) = delete;

  class Lease {
   public:
    Lease(Lease&& other) noexcept : pool_(other.pool_), store_(other.store_) { other.pool_ = nullptr; }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    core::Store& operator*() const { return *store_; }
    core::Store* operator->() const { return store_; }

   private:
    friend class SearchConnections;
    Lease(SearchConnections* pool, core::Store* store) : pool_(pool), store_(store) {}
    SearchConnections* pool_;  // null when the lease gives nothing back
    core::Store* store_;
  };

  // A connection no other lease holds; waits while every one is held.
  Lease acquire();
  // The same without waiting, and only while `spare` more stay to be had after it (free or still
  // to be opened): none otherwise, or when all share one store.
  std::optional<Lease> tryAcquire(size_t spare = 0);
  // Closes every connection of its own (see core::Store::close) and opens none any more.
  void closeAll();

 private:
  // A free connection or a new one, while `spare` more stay to be had; unlocks while opening.
  std::optional<Lease> takeLocked(std::unique_lock<std::mutex>& lock, size_t spare);
  void giveBack(core::Store* store);

  std::vector<std::unique_ptr<core::Store>> stores_;
  core::Store& shared_;
  Opener open_;
  size_t count_ = 0;   // the stores there may be
  size_t opened_ = 0;  // the stores opened or being opened
  std::mutex mu_;
  std::condition_variable freed_;
  std::vector<core::Store*> free_;
};

}  // namespace kestrowan::knowledge
