#pragma once
// The secure store as the services see it: the local key and the store connection, published
// together. The key comes first (InitCryptoKey), the store second (initSecureDB); a thread that
// sees the store therefore also sees the key. Until the store is published, operations behave
// as with a store that failed to open, except while the start latch holds them.
#include <memory>
#include <mutex>
#include <string>

#include "base/start_latch.h"
#include "core/crypto.h"
#include "core/store.h"

namespace kestrowan::core {

class SecureStore {
 public:
  struct Handle {
    std::shared_ptr<Store> store;         // null while no store is open
    std::shared_ptr<const Crypto> crypto;  // never null; keyless until the key is loaded
    explicit operator bool() const { return store != nullptr; }
  };

  SecureStore();

  void publishCrypto(std::shared_ptr<const Crypto> crypto);
  void publishStore(std::shared_ptr<Store> store);
  // Opened when start-up's store step has ended, or by a store published: until then a call
  // waits for the store instead of taking it for one that failed to open (an empty roster in the
  // first moments would read as no roster at all).
  base::StartLatch& startLatch() { return latch_; }

  Handle get() const;
  std::shared_ptr<Store> store() const { return get().store; }
  std::shared_ptr<const Crypto> crypto() const { return get().crypto; }
  // The handle, or core::OpError(missing_message) when no store is open.
  Handle require(const std::string& missing_message) const;

 private:
  base::StartLatch latch_;
  mutable std::mutex mu_;
  Handle current_;
};

}  // namespace kestrowan::core
