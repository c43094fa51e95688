// The bridge's argument decoder: arbitrary request bodies against operations of every
// parameter kind the program binds. The first byte picks the operation.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/binder.h"

namespace {

kestrowan::core::Binder& binder() {
  using kestrowan::base::Json;
  // Built in place: the binder counts its calls in progress and cannot be copied or moved.
  static kestrowan::core::Binder made;
  static const bool bound = [] {
    made.bindFn<std::string, std::string, int, bool>("Texts", [](std::string s, int n, bool f) { return s + std::to_string(n) + (f ? "1" : "0"); });
    made.bindFn<int64_t, int64_t, double, uint32_t>("Numbers", [](int64_t a, double d, uint32_t u) {
      // Wrapping: any int64 may arrive, and the sum is only there to use every argument.
      return static_cast<int64_t>(static_cast<uint64_t>(a) + u + (d > 0));
    });
    made.bindFn<size_t, std::vector<std::string>, std::map<std::string, std::string>>(
        "Collections", [](std::vector<std::string> v, std::map<std::string, std::string> m) { return v.size() + m.size(); });
    made.bindFn<bool, std::optional<int>, Json>("Loose", [](std::optional<int> o, Json j) { return o.has_value() || j.is_object(); });
    made.bindFn<void>("None", [] {});
    return true;
  }();
  (void)bound;
  return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* kOperations[] = {"Texts", "Numbers", "Collections", "Loose", "None", "Missing"};
  if (size < 1) return 0;
  const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
  (void)binder().invoke(kOperations[data[0] % 6], body);
  return 0;
}
