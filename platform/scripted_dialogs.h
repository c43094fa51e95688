#pragma once
// Dialogs for tests and headless runs: answers queued in advance, cancel when none is queued.
#include <deque>
#include <mutex>

#include "platform/dialogs.h"

namespace kestrowan::platform {

class ScriptedDialogs : public Dialogs {
 public:
  void queueAnswer(DialogResult answer) {
    std::lock_guard lock(mu_);
    answers_.push_back(std::move(answer));
  }
  // The options of every dialog shown so far, in order.
  std::vector<DialogOptions> shown() const {
    std::lock_guard lock(mu_);
    return shown_;
  }

  DialogResult openFile(const DialogOptions& options) override { return next(options); }
  DialogResult openMultipleFiles(const DialogOptions& options) override { return next(options); }
  DialogResult saveFile(const DialogOptions& options) override { return next(options); }

 private:
  DialogResult next(const DialogOptions& options) {
    std::lock_guard lock(mu_);
    shown_.push_back(options);
    if (answers_.empty()) return {};
    DialogResult answer = std::move(answers_.front());
    answers_.pop_front();
    return answer;
  }

  mutable std::mutex mu_;
  std::deque<DialogResult> answers_;
  std::vector<DialogOptions> shown_;
};

}  // namespace kestrowan::platform
