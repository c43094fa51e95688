#pragma once
// The sending side of the HWP worker's queue: senders wait for room in the order they arrived
// (bounded), then for the reply until their deadline, counted from the moment the job was
// queued. A reply that comes too late lands in the job's own reply queue and is dropped with it.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "documents/hwp_task.h"

namespace kestrowan::documents {

using HwpClock = std::function<std::chrono::steady_clock::time_point()>;

// The longest a sender waits for room before it reports its time-out: a running job takes up to
// two minutes and one more waits ahead, so this leaves room for a few senders ahead in line.
inline constexpr std::chrono::minutes kHwpRoomWait{5};

struct HwpSendResult {
  bool timed_out = false;
  std::string error;  // the job's reply; empty on success
};

class HwpTaskSender {
 public:
  explicit HwpTaskSender(HwpTaskQueue& queue, HwpClock now = std::chrono::steady_clock::now,
                         std::chrono::milliseconds room_wait = kHwpRoomWait)
      : queue_(queue), now_(std::move(now)), room_wait_(room_wait) {}

  HwpSendResult send(HwpTask task, std::chrono::milliseconds deadline);
  HwpSendResult run(std::function<std::string()> work, std::chrono::milliseconds deadline);

  size_t waitingForRoom() const;

 private:
  HwpTaskQueue& queue_;
  const HwpClock now_;
  const std::chrono::milliseconds room_wait_;
  mutable std::mutex mu_;
  std::condition_variable turn_;
  std::deque<uint64_t> line_;
  uint64_t next_ticket_ = 0;
};

}  // namespace kestrowan::documents
