#pragma once
// The median wall time of `rounds` runs of `work`, in milliseconds.
#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>
#include <vector>

namespace kestrowan::bench {

// The middle of the times (the upper one of the two middles for an even count); at least one.
inline double median(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

inline double medianMs(int rounds, const std::function<void()>& work) {
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return median(std::move(ms));
}

}  // namespace kestrowan::bench
