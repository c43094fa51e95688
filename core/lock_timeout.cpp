#include "core/lock_timeout.h"

#include <string>

#include "core/op_error.h"

namespace kestrowan::core {
namespace {

// A decimal whole number at the start of the text (leading blanks skipped, the rest ignored).
std::optional<long long> leadingNumber(const std::string& text) {
  size_t i = text.find_first_not_of(" \t\r\n");
  if (i == std::string::npos) return std::nullopt;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return std::nullopt;
  long long v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (v < 1'000'000'000) v = v * 10 + (text[i] - '0');  // saturates; anything that large is clamped anyway
  }
  return negative ? -v : v;
}

}  // namespace

int LockTimeout::GetLockTimeout() const {
  const auto n = leadingNumber(settings_.getAppSetting("lock_timeout"));
  if (!n || *n <= 0) return kDefaultLockTimeout;
  return static_cast<int>(std::min<long long>(*n, kMaxLockTimeout));
}

void LockTimeout::SetLockTimeout(int minutes) {
  if (minutes <= 0) minutes = kDefaultLockTimeout;
  if (minutes > kMaxLockTimeout) throw OpError(kLockTimeoutTooLong);
  if (auto err = settings_.setAppSetting("lock_timeout", std::to_string(minutes))) throw OpError(*err);
  events_.emit(kLockTimeoutChangedEvent, minutes);
}

}  // namespace kestrowan::core
