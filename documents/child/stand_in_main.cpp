// A child that meets its limits the ways a real one does, for the tests of how a child's end is
// answered: `limit_stand_in <mode> <starts file> [...]`, noting each start in the file.
//   allocate   limits its data as the engine child does, then allocates until that fails
//   crash      the same, but with memory that C code takes and a crash when it runs out
//   spin       uses the CPU until its limit ends it
//   segv       allocates until its limit (set by whoever started it) refuses, then crashes
#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/child_limits.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string mode = argv[1];
  std::ofstream(argv[2], std::ios::app) << mode << '\n';
  if (mode == "spin") {
    volatile unsigned long n = 0;
    for (;;) n = n + 1;
  }
  if (mode == "allocate" || mode == "crash") {
    std::string error;
    if (!kestrowan::base::limitOwnData(64u << 20, error)) return 3;
  }
  std::vector<std::unique_ptr<char[]>> held;
  std::vector<void*> raw;
  for (;;) {
    constexpr size_t kBlock = 1u << 20;
    if (mode == "allocate") {
      held.emplace_back(new char[kBlock]);
      std::memset(held.back().get(), 1, kBlock);
      continue;
    }
    void* block = std::malloc(kBlock);
    if (!block) {
      ::raise(SIGSEGV);
      return 4;
    }
    std::memset(block, 1, kBlock);
    raw.push_back(block);
  }
}
