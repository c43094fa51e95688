#pragma once
// A signer's work in progress on a received velmora document, and the teacher's registered
// signatures and stamps. Texts are kept verbatim; only the page gives them meaning.
#include <string>

#include "base/json.h"
#include "base/record.h"
#include "core/secure_store.h"

namespace kestrowan::documents {

struct VelmoraDraftResult {
  bool found = false;
  std::string fields_json;
  std::string strokes_json;
};
KESTROWAN_RECORD(VelmoraDraftResult, found, fields_json, strokes_json)

// "signature_" + the user id, or the asset type alone for an empty user id.
std::string derezorAssetKey(const std::string& asset_type, const std::string& user_id);

class VelmoraStore {
 public:
  explicit VelmoraStore(const core::SecureStore& secure) : secure_(secure) {}

  // The writes throw core::OpError; the reads answer empty when anything is missing.
  void SaveVelmoraDraft(const std::string& docId, const std::string& fieldsJSON, const std::string& strokesJSON);
  VelmoraDraftResult LoadVelmoraDraft(const std::string& docId);
  void DeleteVelmoraDraft(const std::string& docId);
  bool HasVelmoraDraft(const std::string& docId);
  void SaveDerezorAsset(const std::string& assetType, const std::string& userID, const std::string& vectorJSON);
  std::string LoadDerezorAsset(const std::string& assetType, const std::string& userID);

 private:
  const core::SecureStore& secure_;
};

}  // namespace kestrowan::documents
