#pragma once
// The one bound object as the bridge sees it: a set of named operations taking a JSON argument
// array and answering with a result or an error text.
#include <string>
#include <vector>

#include "base/json.h"

namespace kestrowan::platform {

struct CallOutcome {
  bool ok = false;
  base::Json result;   // when ok (null for an operation without a result)
  std::string error;   // when not ok: the text the page's promise rejects with
};

class CallTarget {
 public:
  virtual ~CallTarget() = default;
  virtual std::vector<std::string> operationNames() const = 0;
  // `args_json` is the raw request body; the target decodes and validates it.
  virtual CallOutcome invoke(const std::string& operation, const std::string& args_json) = 0;
};

}  // namespace kestrowan::platform
