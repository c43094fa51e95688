#pragma once
// The names to mask: the teacher's active students as the local roster holds them.
#include <string>
#include <vector>

#include "core/secure_store.h"

namespace kestrowan::ai {

class StudentNameSource {
 public:
  virtual ~StudentNameSource() = default;
  // Distinct names, trimmed, of at least two characters; empty when none can be read.
  virtual std::vector<std::string> getStudentNames() = 0;
};

// Reads the roster table of the secure store directly; an older table without `is_active` is
// read whole. Never fails.
class StoreStudentNames : public StudentNameSource {
 public:
  explicit StoreStudentNames(const core::SecureStore& secure) : secure_(secure) {}
  std::vector<std::string> getStudentNames() override;

 private:
  const core::SecureStore& secure_;
};

}  // namespace kestrowan::ai
