/*
 * Publishes the key and the store under one mutex and hands out copies of both. get() first waits
 * on the latch, which a published non-null store opens.
 */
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
  const bool opened = store != nullptr;
  {
    std::lock_guard lock(mu_);
    current_.store = std::move(store);
  }
  if (opened) latch_.open();
}

SecureStore::Handle SecureStore::get() const {
  // Waits before taking the mutex: publishStore needs that mutex before it can open the latch.
  latch_.wait();
  std::lock_guard lock(mu_);
  return current_;
}

SecureStore::Handle SecureStore::require(const std::string& missing_message) const {
  Handle handle = get();
  if (!handle) throw OpError(missing_message);
  return handle;
}

}  // namespace kestrowan::core
