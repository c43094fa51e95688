/*
 * Turns a failed store or file write into text, with lack of space worded alike whether SQLite or
 * errno reported it.
 */
#include "core/store_failure.h"

#include <sqlite3.h>

#include <system_error>

#include "base/exclusive_file.h"

namespace kestrowan::core {

std::string storeFailureText(const StoreError& e) {
  // An extended SQLite code keeps its primary code in the low byte, so extended forms match too.
  if ((e.code() & 0xff) == SQLITE_FULL) return std::string(kStoreFullText) + " (" + e.what() + ")";
  return e.what();
}

std::string storeFailureText(const std::exception& e) {
  if (const auto* store_error = dynamic_cast<const StoreError*>(&e)) return storeFailureText(*store_error);
  return e.what();
}

std::string fileWriteFailureText(int error) {
  if (base::isNoSpaceError(error)) return kStoreFullText;
  return std::generic_category().message(error);
}

std::string withFileWriteFailure(const std::string& text, int error) {
  const std::string reason = fileWriteFailureText(error);
  // The size check keeps the subtraction from wrapping when the text is shorter than the reason.
  if (text.size() >= reason.size() && text.compare(text.size() - reason.size(), reason.size(), reason) == 0) return text;
  return text + " (" + reason + ")";
}

}  // namespace kestrowan::core
