#pragma once
// The one bound object as the bridge sees it: a set of named operations taking a JSON argument
// array and answering with a result or an error text.
#include <cstdint>
#include <string>
#include <vector>

#include "base/json.h"
#include "bridge/relay.h"

namespace kestrowan::bridge {

// The largest call body, arguments included, for an ordinary operation.
inline constexpr uint64_t kMaxCallBody = 64ull << 20;
// The largest file an operation that carries a document as Base64 takes (presentations with video
// run to a few hundred megabytes), and the call body that holds it.
inline constexpr uint64_t kMaxDocumentFileBytes = 512ull << 20;
inline constexpr uint64_t kMaxDocumentCallBody = kMaxDocumentFileBytes / 3 * 4 + 4 + (1ull << 20);

struct CallOutcome {
  bool ok = false;
  base::Json result;   // when ok (null for an operation without a result)
  std::string error;   // when not ok: the text the page's promise rejects with
  // When ok and not empty: the result as JSON text the operation wrote itself; `result` is null.
  std::string result_text;
};

class CallTarget {
 public:
  virtual ~CallTarget() = default;
  virtual std::vector<std::string> operationNames() const = 0;
  // `args_json` is the raw request body; the target decodes and validates it.
  virtual CallOutcome invoke(const std::string& operation, const std::string& args_json) = 0;
  // How large the call body of `operation` may be.
  virtual uint64_t maxCallBody(const std::string& /*operation*/) const { return kMaxCallBody; }
  // Where the page's relayed requests go; none: the relay paths are not served.
  virtual RelayTarget* relay() { return nullptr; }
};

}  // namespace kestrowan::bridge
