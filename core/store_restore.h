#pragma once
// The restore at start: before the store is opened, a store without any records is replaced by
// the backup copy, or else by the first older copy that holds students.
#include "core/secure_paths.h"

namespace kestrowan::core {

// Failures are silent; the store then stays as it was. Never replaces a store that holds
// records, and keeps an unreadable store aside under a dated name instead of losing it. A copy
// of another owner than the one the store names is left alone; a copy taken brings its records
// but never its sign-in settings or owner mark over the store's own (RestoredSettings). Whose
// records come back is settled at the next sign-in (LocalDataOwner).
void restoreAtStart(const StorePaths& paths);

}  // namespace kestrowan::core
