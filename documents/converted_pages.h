#pragma once
// Page images of one import session kept in the secure store, so the page holds only short
// references. The table is made on first use; only ClearConvertedPages removes a session.
#include <cstdint>
#include <string>

#include "base/json.h"
#include "base/record.h"
#include "core/secure_store.h"

namespace kestrowan::documents {

inline constexpr const char* kConvertedPageNotFound = "page not found";

struct GetConvertedPageResult {
  bool success = false;
  std::string base64;
  std::string error;
};
KESTROWAN_RECORD(GetConvertedPageResult, success, base64, (error, omitted))

class ConvertedPages {
 public:
  explicit ConvertedPages(const core::SecureStore& secure) : secure_(secure) {}

  // Throw core::OpError with the message the page shows.
  void SaveConvertedPage(const std::string& sessionId, int64_t pageIdx, const std::string& base64Data);
  GetConvertedPageResult GetConvertedPage(const std::string& sessionId, int64_t pageIdx);
  void ClearConvertedPages(const std::string& sessionId);

 private:
  const core::SecureStore& secure_;
};

}  // namespace kestrowan::documents
