#include "core/store_restore.h"

#include <optional>
#include <system_error>

#include "core/db_copy.h"
#include "core/restored_settings.h"

namespace kestrowan::core {
namespace {

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

}  // namespace

void restoreAtStart(const StorePaths& paths) {
  // Without a copy to restore from (a new profile, one never backed up) the store is not looked at.
  bool any_copy = paths.backup_file && fileExistsHelper(*paths.backup_file);
  for (const auto& older : paths.older_copies) any_copy = any_copy || fileExistsHelper(older);
  if (!any_copy) return;
  const StoreContent content = inspectStore(paths.store_file);
  if (content == StoreContent::kHoldsRecords) return;
  const bool keep_old = content == StoreContent::kUnreadable;
  // Read only once a copy with records is found: on a new profile there is none, and each look
  // at the store opens it again.
  std::optional<PresentSettings> present;
  const auto mayServe = [&](const std::filesystem::path& copy) {
    if (!present) present = readPresentSettings(paths.store_file);
    return copyMayServe(*present, copy);
  };
  const SnapshotStep settle = [&present](const std::filesystem::path& copy) { settleRestoredSettings(copy, *present); };

  if (paths.backup_file && !isLocalDBEmpty(*paths.backup_file) && mayServe(*paths.backup_file)) {
    if (!copyFileHelper(*paths.backup_file, paths.store_file, keep_old, settle)) return;
  }
  for (const auto& older : paths.older_copies) {
    if (sameFile(older, paths.store_file) || !isTrustedOlderCopy(older) || isLocalDBEmpty(older) ||
        !mayServe(older)) {
      continue;
    }
    copyFileHelper(older, paths.store_file, keep_old, settle);
    return;
  }
}

}  // namespace kestrowan::core
