#pragma once
// The median wall time of `rounds` runs of `work`, in milliseconds.
#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace kestrowan::bench {

inline double medianMs(int rounds, const std::function<void()>& work) {
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    work();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace kestrowan::bench
