#pragma once
// For the benchmarks: a keyed secure store with the schema in a temporary folder, removed at the end.
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/secure_store.h"
#include "core/test_stores.h"

namespace kestrowan::records {

class TempSecureStore {
 public:
  TempSecureStore() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrowan-records-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    secure.publishCrypto(std::make_shared<const core::Crypto>(std::string(32, 'k')));
    secure.publishStore(core::test_support::openWithSchema(dir_ / "secure_local.db"));
  }
  ~TempSecureStore() {
    secure.publishStore(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  TempSecureStore(const TempSecureStore&) = delete;
  TempSecureStore& operator=(const TempSecureStore&) = delete;

  core::SecureStore secure;

 private:
  std::filesystem::path dir_;
};

}  // namespace kestrowan::records
