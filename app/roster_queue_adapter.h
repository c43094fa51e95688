/*
 * Passes the roster's write calls straight on to the session's offline queue under that queue's
 * own method names. It keeps no state but the reference, so what matches, what is replaced or
 * dropped and what the call answers are settled in the queue.
 */
#pragma once
// The roster's writes go to the session's write queue.
#include "records/roster_write_queue.h"
#include "session/offline_queue.h"

namespace kestrowan::app {

class RosterQueueAdapter : public records::RosterWriteQueue {
 public:
  explicit RosterQueueAdapter(session::OfflineQueue& queue) : queue_(queue) {}
  void queueWrite(const std::string& method, const std::string& path, const std::string& body) override {
    queue_.QueueOfflineAction(method, path, body);
  }
  bool replaceQueuedWrite(const std::string& method, const std::string& path,
                          const std::function<bool(const std::string& body)>& matches,
                          const std::string& body) override {
    return queue_.replaceQueuedAction(method, path, matches, body);
  }
  bool dropQueuedWrite(const std::string& method, const std::string& path,
                       const std::function<bool(const std::string& body)>& matches) override {
    return queue_.dropQueuedAction(method, path, matches);
  }
  int pendingRosterWrites() override { return queue_.GetQueueLength(); }

 private:
  // Borrowed, not owned: the queue must outlive this adapter.
  session::OfflineQueue& queue_;
};

}  // namespace kestrowan::app
