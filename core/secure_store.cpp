#include "core/secure_store.h"

#include "core/op_error.h"

namespace kestrowan::core {

SecureStore::SecureStore() { current_.crypto = std::make_shared<const Crypto>(); }

void SecureStore::publishCrypto(std::shared_ptr<const Crypto> crypto) {
  if (!crypto) crypto = std::make_shared<const Crypto>();
  std::lock_guard lock(mu_);
  current_.crypto = std::move(crypto);
}

void SecureStore::publishStore(std::shared_ptr<Store> store) {
  std::lock_guard lock(mu_);
  current_.store = std::move(store);
}

SecureStore::Handle SecureStore::get() const {
  std::lock_guard lock(mu_);
  return current_;
}

SecureStore::Handle SecureStore::require(const std::string& missing_message) const {
  Handle handle = get();
  if (!handle) throw OpError(missing_message);
  return handle;
}

}  // namespace kestrowan::core
