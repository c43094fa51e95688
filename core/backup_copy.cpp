#include "core/backup_copy.h"

#include <sqlite3.h>

#include <system_error>

#include "core/db_copy.h"

namespace kestrowan::core {
namespace {

// Small steps let the store's other users in between; changes made through the same connection
// in the meantime are carried into the copy by SQLite.
constexpr int kPagesPerStep = 256;

bool holdsStudents(Store& store) {
  try {
    return store.with([](Connection& c) {
      Statement stmt = c.prepare("SELECT COUNT(*) FROM local_students");
      return stmt.step() && stmt.integer(0) > 0;
    });
  } catch (const StoreError&) {
    return false;
  }
}

}  // namespace

BackupCopy::BackupCopy(SecureStore& secure, StorePaths paths) : secure_(secure), paths_(std::move(paths)) {}

void BackupCopy::ReplicateToBackup() {
  if (!paths_.backup_file) return;
  const auto store = secure_.store();
  if (!store) return;

  std::lock_guard copy_lock(copy_mu_);
  if (!fileExistsHelper(store->path()) || !holdsStudents(*store)) return;

  const std::filesystem::path target = *paths_.backup_file;
  const std::filesystem::path temp = temporarySibling(target);
  std::error_code ec;
  try {
    // The connection is used under the store's mutex, one step at a time.
    sqlite3* source = store->with([](Connection& c) { return c.raw(); });
    snapshotDatabase(source, temp, kPagesPerStep, [&](const std::function<void()>& step) {
      store->with([&](Connection&) { step(); });
    });
  } catch (const std::exception& e) {
    copy_failure_.failed(e.what());
    return;
  }
  // Students deleted between the test and the snapshot: keep the previous copy.
  if (isLocalDBEmpty(temp)) {
    std::filesystem::remove(temp, ec);
    return;
  }
  if (!removeSideFiles(target)) {
    copy_failure_.failed("the previous copy's side files cannot be removed");
    std::filesystem::remove(temp, ec);
    return;
  }
  std::filesystem::rename(temp, target, ec);
  if (ec) {
    copy_failure_.failed(ec.message());
    std::filesystem::remove(temp, ec);
    return;
  }
  copy_failure_.succeeded();
}

}  // namespace kestrowan::core
