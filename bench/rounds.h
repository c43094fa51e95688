#pragma once
// A figure and its floor measured in turn, round by round, so that both meet the same load on a
// busy machine, and printed as min / median / max of each with the ratio of the medians and the
// load average of the run.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

namespace kestrowan::bench {

struct Spread {
  double min = 0, median = 0, max = 0;
};

inline Spread spreadOf(std::vector<double> v) {
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  return {v.front(), v[v.size() / 2], v.back()};
}

// Wall and process CPU time of one call, in ms.
struct Timing {
  double wall = 0, cpu = 0;
};

inline double processCpuMs() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

template <typename Fn>
Timing timed(Fn&& fn) {
  const auto w0 = std::chrono::steady_clock::now();
  const double c0 = processCpuMs();
  fn();
  return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count(),
          processCpuMs() - c0};
}

struct Paired {
  std::vector<Timing> figure, floor;
  Spread wall(bool of_floor) const { return spreadOf(pick(of_floor, &Timing::wall)); }
  Spread cpu(bool of_floor) const { return spreadOf(pick(of_floor, &Timing::cpu)); }

 private:
  std::vector<double> pick(bool of_floor, double Timing::*field) const {
    std::vector<double> out;
    for (const Timing& t : of_floor ? floor : figure) out.push_back(t.*field);
    return out;
  }
};

// `rounds` rounds of the figure then the floor; the order within a round alternates too, so
// that neither always runs on the caches the other left.
// `before` runs ahead of each round, untimed (a pause a teacher's next job would also find).
template <typename Figure, typename Floor, typename Before>
Paired alternate(int rounds, Figure&& figure, Floor&& floor, Before&& before) {
  Paired out;
  for (int r = 0; r < rounds; ++r) {
    before();
    if (r % 2 == 0) {
      out.figure.push_back(timed(figure));
      out.floor.push_back(timed(floor));
    } else {
      out.floor.push_back(timed(floor));
      out.figure.push_back(timed(figure));
    }
  }
  return out;
}

template <typename Figure, typename Floor>
Paired alternate(int rounds, Figure&& figure, Floor&& floor) {
  return alternate(rounds, figure, floor, [] {});
}

inline double loadAverage() {
  double one = 0;
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &one) != 1) one = 0;
    std::fclose(f);
  }
  return one;
}

inline void printSpread(const std::string& what, const Spread& figure, const Spread& floor, const char* unit = "ms") {
  std::printf("  %-40s %9.2f [%9.2f %9.2f] %s   floor %9.2f [%9.2f %9.2f]   ratio %5.2f   load %.1f\n",
              what.c_str(), figure.median, figure.min, figure.max, unit, floor.median, floor.min, floor.max,
              floor.median > 0 ? figure.median / floor.median : 0.0, loadAverage());
}

// The wall row, and the CPU row beside it when `cpu`.
inline void printPaired(const std::string& what, const Paired& p, bool cpu = false) {
  printSpread(what + (cpu ? " (wall)" : ""), p.wall(false), p.wall(true));
  if (cpu) printSpread(what + " (CPU)", p.cpu(false), p.cpu(true));
}

}  // namespace kestrowan::bench
