/*
 * Queues a task for the worker and waits for its reply. Senders line up by ticket, and the front
 * one alone may push, so tasks enter in ticket order. Waiting for room and waiting for the answer
 * have separate limits.
 */
#include "documents/hwp_sender.h"

#include <algorithm>

namespace kestrowan::documents {
namespace {

std::chrono::milliseconds left(std::chrono::steady_clock::time_point until, std::chrono::steady_clock::time_point now) {
  return std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(until - now));
}

}  // namespace

HwpSendResult HwpTaskSender::send(HwpTask task, std::chrono::milliseconds deadline) {
  const auto room_until = now_() + room_wait_;
  auto reply = task.reply;
  auto abandoned = task.abandoned;
  std::unique_lock lock(mu_);
  const uint64_t me = next_ticket_++;
  line_.push_back(me);
  while (line_.front() != me) {
    if (turn_.wait_for(lock, left(room_until, now_())) == std::cv_status::timeout && line_.front() != me &&
        left(room_until, now_()).count() == 0) {
      line_.erase(std::find(line_.begin(), line_.end(), me));
      turn_.notify_all();
      return {true, ""};
    }
  }
  lock.unlock();
  // The lock is released for the push, but this ticket stays at the front, so later senders keep
  // waiting behind it.
  const bool queued = queue_.pushFor(task, left(room_until, now_()));
  const auto queued_at = now_();
  lock.lock();
  line_.pop_front();
  turn_.notify_all();
  lock.unlock();
  if (!queued) return {true, ""};
  // The deadline counts from queueing: queued 5 s after the call with a 180 s deadline, a job has
  // until 185 s.
  std::optional<std::string> answer = reply->popFor(left(queued_at + deadline, now_()));
  if (!answer) {
    abandoned->store(true);
    return {true, ""};
  }
  return {false, *answer};
}

HwpSendResult HwpTaskSender::run(std::function<std::string()> work, std::chrono::milliseconds deadline) {
  HwpTask task;
  task.work_func = std::move(work);
  return send(std::move(task), deadline);
}

size_t HwpTaskSender::waitingForRoom() const {
  std::lock_guard lock(mu_);
  return line_.size();
}

}  // namespace kestrowan::documents
