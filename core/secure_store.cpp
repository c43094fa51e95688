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
  {
    std::lock_guard lock(mu_);
    current_.store = std::move(store);
  }
  published_.notify_all();
}

void SecureStore::armStartLatch() {
  std::lock_guard lock(mu_);
  latched_ = true;
}

void SecureStore::openStartLatch() {
  {
    std::lock_guard lock(mu_);
    latched_ = false;
  }
  published_.notify_all();
}

SecureStore::Handle SecureStore::get() const {
  std::unique_lock lock(mu_);
  published_.wait(lock, [this] { return !latched_ || current_.store; });
  return current_;
}

SecureStore::Handle SecureStore::require(const std::string& missing_message) const {
  Handle handle = get();
  if (!handle) throw OpError(missing_message);
  return handle;
}

}  // namespace kestrowan::core
