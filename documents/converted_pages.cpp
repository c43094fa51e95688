/*
 * Stores page images as blobs keyed by session and page index and hands them back as base64. Each
 * public method first goes through ensureConvPagesTable, which demands an open store and creates
 * the table if needed, and then runs one statement inside store->with. Saving and clearing report
 * a failure by throwing OpError, while reading catches both error types and returns the text in
 * its result.
 */
#include "documents/converted_pages.h"

#include <optional>

#include "base/base64.h"
#include "base/log.h"
#include "core/op_error.h"
#include "core/store_failure.h"
#include "core/store_messages.h"

namespace kestrowan::documents {
namespace {

// The two-column key is what lets INSERT OR REPLACE overwrite a page saved again under the same
// session and index.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS temp_converted_pages ("
    "session_id TEXT NOT NULL, page_idx INTEGER NOT NULL, image_data BLOB NOT NULL, "
    "PRIMARY KEY (session_id, page_idx))";
constexpr const char* kBadBase64 = "illegal base64 data";

// The open store with the table in place; OpError with the store's text otherwise.
std::shared_ptr<core::Store> ensureConvPagesTable(const core::SecureStore& secure) {
  std::shared_ptr<core::Store> store = secure.require(core::kLocalDbNotInitialized).store;
  try {
    store->with([](core::Connection& c) { c.exec(kCreateTable); });
  } catch (const core::StoreError& e) {
    throw core::OpError(core::storeFailureText(e));
  }
  return store;
}

}  // namespace

void ConvertedPages::SaveConvertedPage(const std::string& sessionId, int64_t pageIdx, const std::string& base64Data) {
  std::shared_ptr<core::Store> store = ensureConvPagesTable(secure_);
  const std::optional<std::string> bytes = base::base64Decode(base64Data);
  // Decoding comes before the insert, so bad base64 leaves an earlier image of the page in place.
  if (!bytes) throw core::OpError(kBadBase64);
  try {
    store->with([&](core::Connection& c) {
      core::Statement stmt =
          c.prepare("INSERT OR REPLACE INTO temp_converted_pages (session_id, page_idx, image_data) VALUES (?, ?, ?)");
      stmt.bind(1, sessionId).bind(2, pageIdx).bindBlob(3, *bytes);
      stmt.run();
    });
  } catch (const core::StoreError& e) {
    base::logf("[ConvPages] SaveConvertedPage error: {}", e.what());
    throw core::OpError(core::storeFailureText(e));
  }
}

GetConvertedPageResult ConvertedPages::GetConvertedPage(const std::string& sessionId, int64_t pageIdx) {
  GetConvertedPageResult result;
  try {
    std::shared_ptr<core::Store> store = ensureConvPagesTable(secure_);
    std::optional<std::string> bytes = store->with([&](core::Connection& c) -> std::optional<std::string> {
      core::Statement stmt = c.prepare("SELECT image_data FROM temp_converted_pages WHERE session_id = ? AND page_idx = ?");
      stmt.bindAll(sessionId, pageIdx);
      // An absent row gives nullopt, so a stored empty image still counts as found.
      if (!stmt.step()) return std::nullopt;
      return stmt.blob(0);
    });
    if (!bytes) {
      result.error = kConvertedPageNotFound;
      return result;
    }
    result.success = true;
    result.base64 = base::base64Encode(*bytes);
  } catch (const core::OpError& e) {
    // OpError comes from the store and table step, StoreError from the select; the latter is
    // passed on by its own what() text.
    result.error = e.what();
  } catch (const core::StoreError& e) {
    result.error = e.what();
  }
  return result;
}

void ConvertedPages::ClearConvertedPages(const std::string& sessionId) {
  std::shared_ptr<core::Store> store = ensureConvPagesTable(secure_);
  try {
    // Matching no rows is no error, so a session can be cleared twice.
    store->with([&](core::Connection& c) { c.exec("DELETE FROM temp_converted_pages WHERE session_id = ?", sessionId); });
  } catch (const core::StoreError& e) {
    throw core::OpError(core::storeFailureText(e));
  }
}

}  // namespace kestrowan::documents
