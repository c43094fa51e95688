#pragma once
// Opening the secure store at start-up: folders, restore, connection settings, schema, added
// columns, publication, then the phone migration.
#include <functional>
#include <optional>
#include <string>

#include "core/secure_paths.h"
#include "core/secure_store.h"

namespace kestrowan::core {

// Call once, after InitCryptoKey or beside it: `await_key`, when given, returns once the key is
// published and is called before the store is (the calls let in then, and the phone migration,
// may need the key). Returns the error text when the store could not be opened or its schema
// batch failed; the store then stays unpublished for the whole process. Opens the store's start
// latch however it ends.
std::optional<std::string> initSecureDB(SecureStore& secure, const StorePaths& paths,
                                        const std::function<void()>& await_key = {});

}  // namespace kestrowan::core
