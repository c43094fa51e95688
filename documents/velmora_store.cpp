/*
 * Keeps signer drafts and signature or stamp vectors as rows of two tables, one row per key,
 * replaced in place by a later save. Each call fetches the store anew and runs one statement
 * inside with(). Saves insist on a store and pass failures on as OpError, while reads turn a
 * missing store or a failed query into an empty answer. Deletion sits between: it does nothing
 * without a store, but a failing statement throws.
 */
#include "documents/velmora_store.h"

#include "core/op_error.h"
#include "core/store_failure.h"
#include "core/store_messages.h"

namespace kestrowan::documents {

// Saving and loading must both build the row id here, or a stored asset would not be found again.
// "stamp" with "t-17" gives "stamp_t-17"; with no user it stays "stamp".
std::string derezorAssetKey(const std::string& asset_type, const std::string& user_id) {
  return user_id.empty() ? asset_type : asset_type + "_" + user_id;
}

void VelmoraStore::SaveVelmoraDraft(const std::string& docId, const std::string& fieldsJSON,
                                    const std::string& strokesJSON) {
  const auto store = secure_.require(core::kLocalDbNotInitializedKo).store;
  try {
    store->with([&](core::Connection& c) {
      // The upsert relies on doc_id being unique; excluded names the values this insert brought,
      // so both texts are replaced together.
      c.exec("INSERT INTO velmora_drafts (doc_id, fields_json, strokes_json, updated_at) "
             "VALUES (?, ?, ?, CURRENT_TIMESTAMP) ON CONFLICT(doc_id) DO UPDATE SET "
             "fields_json = excluded.fields_json, strokes_json = excluded.strokes_json, updated_at = CURRENT_TIMESTAMP",
             docId, fieldsJSON, strokesJSON);
    });
  } catch (const core::StoreError& e) {
    throw core::OpError(core::storeFailureText(e));
  }
}

VelmoraDraftResult VelmoraStore::LoadVelmoraDraft(const std::string& docId) {
  VelmoraDraftResult result;
  const auto store = secure_.store();
  if (!store) return result;
  try {
    store->with([&](core::Connection& c) {
      core::Statement stmt = c.prepare("SELECT fields_json, strokes_json FROM velmora_drafts WHERE doc_id = ?");
      stmt.bindAll(docId);
      // Leaves only the lambda; result keeps its default, with found false.
      if (!stmt.step()) return;
      result = {true, stmt.text(0), stmt.text(1)};
    });
  } catch (const core::StoreError&) {
    // A failed read looks the same as no draft, so the caller cannot tell them apart.
    return {};
  }
  return result;
}

void VelmoraStore::DeleteVelmoraDraft(const std::string& docId) {
  const auto store = secure_.store();
  if (!store) return;
  try {
    // Matching no row is a success, so deleting twice is harmless.
    store->with([&](core::Connection& c) { c.exec("DELETE FROM velmora_drafts WHERE doc_id = ?", docId); });
  } catch (const core::StoreError& e) {
    throw core::OpError(core::storeFailureText(e));
  }
}

bool VelmoraStore::HasVelmoraDraft(const std::string& docId) {
  const auto store = secure_.store();
  if (!store) return false;
  try {
    return store->with([&](core::Connection& c) {
      core::Statement stmt = c.prepare("SELECT COUNT(*) FROM velmora_drafts WHERE doc_id = ?");
      stmt.bindAll(docId);
      // COUNT(*) yields a row even when nothing matches, so the number decides, not step().
      return stmt.step() && stmt.integer(0) > 0;
    });
  } catch (const core::StoreError&) {
    return false;
  }
}

void VelmoraStore::SaveDerezorAsset(const std::string& assetType, const std::string& userID,
                                    const std::string& vectorJSON) {
  const auto store = secure_.require(core::kLocalDbNotInitializedKo).store;
  try {
    store->with([&](core::Connection& c) {
      // A conflict updates the vector and the time but not asset_type, so a row keeps the type it
      // was first saved with.
      c.exec("INSERT INTO local_derezor_assets (id, asset_type, vector_json, updated_at) "
             "VALUES (?, ?, ?, CURRENT_TIMESTAMP) ON CONFLICT(id) DO UPDATE SET "
             "vector_json = excluded.vector_json, updated_at = CURRENT_TIMESTAMP",
             derezorAssetKey(assetType, userID), assetType, vectorJSON);
    });
  } catch (const core::StoreError& e) {
    throw core::OpError(core::storeFailureText(e));
  }
}

std::string VelmoraStore::LoadDerezorAsset(const std::string& assetType, const std::string& userID) {
  const auto store = secure_.store();
  if (!store) return {};
  try {
    return store->with([&](core::Connection& c) {
      core::Statement stmt = c.prepare("SELECT vector_json FROM local_derezor_assets WHERE id = ?");
      stmt.bindAll(derezorAssetKey(assetType, userID));
      // A missing row and a stored empty text both read as "".
      return stmt.step() ? stmt.text(0) : std::string();
    });
  } catch (const core::StoreError&) {
    return {};
  }
}

}  // namespace kestrowan::documents
