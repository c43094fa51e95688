#pragma once
// For tests waiting on something the code gives no signal for (another process's file, a
// process's end): asks again and again until it holds. The limit only keeps a failing test from
// hanging; it is far beyond what the wait takes on a loaded machine.
#include <chrono>
#include <thread>

namespace kestrowan::testing {

inline constexpr std::chrono::milliseconds kEventuallyLimit{30000};

// True as soon as `holds()` is; false when it still does not after `limit`.
template <typename Pred>
bool eventually(Pred holds, std::chrono::milliseconds limit = kEventuallyLimit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (!holds()) {
    if (std::chrono::steady_clock::now() >= give_up) return holds();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace kestrowan::testing
