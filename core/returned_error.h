#pragma once
// For tests: the returned error an operation rejects with.
#include <optional>
#include <string>

#include "core/op_error.h"

namespace kestrowan::core::test_support {

// The text `call` throws as a returned error; none when it returns. Any other exception passes.
template <typename Call>
std::optional<std::string> returnedError(Call&& call) {
  try {
    call();
  } catch (const OpError& e) {
    return e.what();
  }
  return std::nullopt;
}

}  // namespace kestrowan::core::test_support
