#pragma once
// The two encrypted settings of the personal account, read the one way every reader shares.
#include "base/json.h"
#include "core/app_settings.h"
#include "core/owner_mark.h"
#include "core/secure_store.h"

namespace kestrowan::session {

using core::kPersonalProfileKey;
using core::kPersonalSessionKey;

// The setting decrypted and read as a JSON object; an empty object when absent or unreadable.
base::Json readEncryptedSetting(const core::AppSettings& settings, const core::SecureStore& secure, const char* key);

}  // namespace kestrowan::session
