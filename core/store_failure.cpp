#include "core/store_failure.h"

#include <sqlite3.h>

namespace kestrowan::core {

std::string storeFailureText(const StoreError& e) {
  if ((e.code() & 0xff) == SQLITE_FULL) return std::string(kStoreFullText) + " (" + e.what() + ")";
  return e.what();
}

std::string storeFailureText(const std::exception& e) {
  if (const auto* store_error = dynamic_cast<const StoreError*>(&e)) return storeFailureText(*store_error);
  return e.what();
}

}  // namespace kestrowan::core
