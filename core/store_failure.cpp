#include "core/store_failure.h"

#include <sqlite3.h>

namespace kestrowan::core {

std::string storeFailureText(const StoreError& e) {
  if ((e.code() & 0xff) == SQLITE_FULL) return std::string(kStoreFullText) + " (" + e.what() + ")";
  return e.what();
}

}  // namespace kestrowan::core
