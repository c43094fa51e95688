#pragma once
// A bound operation's "returned error": the page's promise rejects with exactly this text.
#include <stdexcept>
#include <string>

namespace kestrowan::core {

class OpError : public std::runtime_error {
 public:
  explicit OpError(const std::string& text) : std::runtime_error(text) {}
};

}  // namespace kestrowan::core
