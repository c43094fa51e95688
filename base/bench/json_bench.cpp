// Reading 16 MiB of JSON objects of 10,000 members each (an array of them, the most the reply
// bound lets a peer send), beside a floor measured in the same run: the same number of bytes as
// one array of numbers, which builds no object at all.
//
//   build/base/bench/json_bench [rounds=5]
//
// Prints the median of each and their ratio (aim: at most 3).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/http_client.h"
#include "base/json.h"

using Clock = std::chrono::steady_clock;

namespace {

double medianMs(int rounds, const std::string& text) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    const auto t0 = Clock::now();
    const auto value = kestrowan::base::parseJson(text);
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (!value) {
      std::fprintf(stderr, "the text did not read\n");
      std::exit(1);
    }
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const size_t bound = static_cast<size_t>(kestrowan::base::kMaxJsonReplyBytes);
  std::string objects = "[";
  std::string object;
  while (objects.size() < bound - 200000) {
    object = objects.size() > 1 ? ",{" : "{";
    for (size_t m = 0; m < kestrowan::base::kMaxJsonObjectMembers; ++m) {
      object += (m ? ",\"k" : "\"k") + std::to_string(m) + "\":" + std::to_string(m % 10);
    }
    objects += object + "}";
  }
  objects += "]";
  // The floor: an array of one-digit numbers of the same length.
  std::string numbers = "[0";
  while (numbers.size() + 3 <= objects.size()) numbers += ",0";
  numbers.append(objects.size() - numbers.size() - 1, ' ');
  numbers += "]";

  const double wide = medianMs(rounds, objects);
  const double floor = medianMs(rounds, numbers);
  std::printf("parsing %.1f MiB, median of %d:\n", objects.size() / 1048576.0, rounds);
  std::printf("  %-44s %9.1f ms\n", "objects of 10,000 members", wide);
  std::printf("  %-44s %9.1f ms\n", "floor: the same bytes as an array of numbers", floor);
  std::printf("  %-44s %9.2fx (aim <= 3x)\n", "ratio", wide / floor);
  return 0;
}
