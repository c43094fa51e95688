/*
 * Reduces variants and call results to a plain boolean, object or text, so that callers need not
 * test which type came back.
 */
#include "hwp/hwp_automation.h"

#include <spdlog/fmt/fmt.h>

namespace kestrowan::hwp {

bool isVariantTrue(const Variant& value) {
  if (const auto* b = std::get_if<bool>(&value)) return *b;
  if (const auto* i = std::get_if<int32_t>(&value)) return *i != 0;
  if (const auto* l = std::get_if<int64_t>(&value)) return *l != 0;
  // Doubles and strings end here too: 1.0 and "true" both count as false.
  return false;
}

// Failure is tested first, so a value that comes along with an error does not count.
bool isVariantTrue(const DispatchResult& result) { return !result.failed() && isVariantTrue(result.value); }

DispatchPtr comGetProp(Dispatch& object, const std::string& property) {
  DispatchResult r = object.get(property);
  if (r.failed()) return nullptr;
  if (auto* d = std::get_if<DispatchPtr>(&r.value)) return *d;
  return nullptr;
}

std::string variantText(const Variant& value) {
  struct Visitor {
    std::string operator()(std::monostate) const { return "<nil>"; }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(int32_t i) const { return std::to_string(i); }
    std::string operator()(int64_t i) const { return std::to_string(i); }
    std::string operator()(double d) const { return fmt::format("{}", d); }
    std::string operator()(const std::string& s) const { return s; }
    // Nothing is read from the object, so logging one makes no calls on it.
    std::string operator()(const DispatchPtr&) const { return "<object>"; }
  };
  return std::visit(Visitor{}, value);
}

}  // namespace kestrowan::hwp
