#include "core/secure_db.h"

#include "core/new_store.h"
#include "core/phone_migration.h"
#include "core/private_files.h"
#include "core/schema.h"
#include "core/store_restore.h"

namespace kestrowan::core {
namespace {

constexpr size_t kStoreReaders = 4;

}  // namespace

std::optional<std::string> initSecureDB(SecureStore& secure, const StorePaths& paths,
                                        const std::function<void()>& await_key) {
  // Opened or failed, even by a throw: from then on a missing store is a failed one.
  struct OpenLatch {
    SecureStore& secure;
    ~OpenLatch() { secure.startLatch().open(); }
  } open_latch{secure};
  // A folder that cannot be made shows up as a failure to open below.
  ensurePrivateDirectory(paths.store_dir);
  tightenPrivateFiles(paths.store_dir);
  if (paths.backup_dir) {
    ensurePrivateDirectory(*paths.backup_dir);
    tightenPrivateFiles(*paths.backup_dir);
  }

  restoreAtStart(paths);
  createStoreFromImage(paths.store_file);

  std::shared_ptr<Store> store;
  try {
    store = Store::open(paths.store_file);
  } catch (const StoreError& e) {
    return std::string("open secure db: ") + e.what();
  }
  try {
    store->with([](Connection& c) {
      applyConnectionPragmas(c);
      // Before the store is published: calls held by the start latch go on as soon as it is,
      // and a setting written then needs its table.
      prepareSecureSchema(c);
    });
  } catch (const StoreError& e) {
    return std::string("create schema: ") + e.what();
  }

  // Reads from several page calls at once (settings, each on its own thread) need not queue on
  // the connection the writers share.
  store->allowReaders(kStoreReaders);
  if (await_key) await_key();
  secure.publishStore(std::move(store));
  migrateSecureDB(secure);
  return std::nullopt;
}

}  // namespace kestrowan::core
