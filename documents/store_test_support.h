#pragma once
// What the tests of the documents stores share: a secure store with the schema in a temporary
// profile, and the message a refused call gives.
#include <functional>
#include <memory>
#include <string>

#include "core/op_error.h"
#include "core/secure_store.h"
#include "core/test_profile.h"
#include "core/test_stores.h"

namespace kestrowan::documents::testing {

// The text of the core::OpError the call throws, or "<no error>".
inline std::string errorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const core::OpError& e) {
    return e.what();
  }
  return "<no error>";
}

class StoreTest : public core::test_support::TempProfile {
 protected:
  StoreTest() {
    secure_.publishStore(std::shared_ptr<core::Store>(core::test_support::openWithSchema(root() / "secure_local.db")));
  }
  core::SecureStore secure_;
};

}  // namespace kestrowan::documents::testing
