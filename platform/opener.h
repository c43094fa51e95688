#pragma once
// The system's "open" action: a file or an address handed to its default program, without
// waiting for it. The target is passed as one argument, never as command text.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/process_runner.h"

namespace kestrowan::platform {

class Opener {
 public:
  virtual ~Opener() = default;
  // An error text when the default program could not be started.
  virtual std::optional<std::string> open(const std::string& target) = 0;
};

// Runs `xdg-open <target>` detached.
class XdgOpener : public Opener {
 public:
  std::optional<std::string> open(const std::string& target) override;

 private:
  base::ChildReaper reaper_;
};

// Records the targets; answers with a queued error when one is set.
class FakeOpener : public Opener {
 public:
  void failWith(std::string error) {
    std::lock_guard lock(mu_);
    error_ = std::move(error);
  }
  std::vector<std::string> opened() const {
    std::lock_guard lock(mu_);
    return opened_;
  }
  std::optional<std::string> open(const std::string& target) override {
    std::lock_guard lock(mu_);
    if (error_) return error_;
    opened_.push_back(target);
    return std::nullopt;
  }

 private:
  mutable std::mutex mu_;
  std::optional<std::string> error_;
  std::vector<std::string> opened_;
};

}  // namespace kestrowan::platform
