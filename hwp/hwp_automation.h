#pragma once
// A late-bound automation object: members are read, written and called by name with variant
// values, the way the word processor's dispatch interface is driven. Objects taken from
// properties are values of their own and are released by dropping them.
#include <cstdint>
#include <atomic>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace kestrowan::hwp {

class Dispatch;
using DispatchPtr = std::shared_ptr<Dispatch>;
using Variant = std::variant<std::monostate, bool, int32_t, int64_t, double, std::string, DispatchPtr>;

// A member's answer; `error` is non-empty when the call itself failed.
struct DispatchResult {
  Variant value;
  std::string error;
  bool failed() const { return !error.empty(); }
};

class Dispatch {
 public:
  virtual ~Dispatch() = default;
  virtual DispatchResult call(const std::string& member, const std::vector<Variant>& args) = 0;
  virtual DispatchResult get(const std::string& property) = 0;
  virtual DispatchResult put(const std::string& property, const Variant& value) = 0;
};

// Creates automation objects by ProgID; none when the ProgID is not registered.
class HwpAutomation {
 public:
  virtual ~HwpAutomation() = default;
  virtual DispatchPtr create(const std::string& prog_id) = 0;
  // The mark of the job now running, set when its caller gives up (null between jobs): an
  // engine that can stop ends its stages early then. The word processor cannot, and ignores it.
  virtual void watchJob(std::shared_ptr<const std::atomic<bool>> /*given_up*/) {}
};

// A true boolean or a non-zero signed 32- or 64-bit integer; anything else, a failed call
// included, is false.
bool isVariantTrue(const Variant& value);
bool isVariantTrue(const DispatchResult& result);

// Reads a property and takes it as an object; none when the read fails or gives no object.
DispatchPtr comGetProp(Dispatch& object, const std::string& property);

// The value in its default text form (for log lines).
std::string variantText(const Variant& value);

}  // namespace kestrowan::hwp
